// Device trees, written as lists of properties.
#pragma once

#include "tests/common/system.h"

struct Property {
  std::string node;  // a path; nodes come into being as they are named
  std::string name;
  Bytes value;
};

Bytes cells(std::initializer_list<uint32_t> values);
Bytes text(const std::string& value);

Bytes make_tree(const std::vector<Property>& properties);

// A tree that shows one bank of RAM.
Bytes tree_with_ram(uint32_t start, uint32_t size);

// The same, with another length for the first property.
Bytes tree_with_property_length(uint32_t length);

std::optional<Bytes> property_of(const void* tree, const std::string& node,
                                 const std::string& name);

// A property of /chosen that has to be there, as a big-endian number.
uint64_t chosen_number(const void* tree, const std::string& name);
