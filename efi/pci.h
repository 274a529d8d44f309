#pragma once

// Stops DMA from behind PCI bridges, so that no device writes into the starting kernel. Reports
// what it cannot do, and goes on.
void quiesce_pci_devices();
