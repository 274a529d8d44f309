# The front door; README.md tells what each command does.

export KERNEL
export KERNEL_BSS_SIZE ?= 0
export OUT ?= build/orvex.img
FUZZ_SECONDS ?= 600

.PHONY: image run test bench fuzz clean

image:
	@tools/install-packages image
	@tools/build arm program
	@tools/pack-image build/arm "$$KERNEL" "$$KERNEL_BSS_SIZE" "$$OUT"

run:
	@tools/install-packages run
	@tools/build arm demo_image
	@tools/run-qemu build/arm/demo.img

test:
	@tools/install-packages test
	@tools/build arm all
	@tools/build host all
	@ctest --test-dir build/host --parallel "$$(nproc)" --output-on-failure --no-tests=error

bench:
	@tools/install-packages test
	@tools/build arm all
	@tools/build host bench
	@tools/fetch-armel build/arm/armel libllvm14
	@build/host/bench/bench build/arm/armel/libllvm14/usr/lib/arm-linux-gnueabi/libLLVM-14.so.1

fuzz:
	@tools/install-packages test
	@tools/build host fuzzers
	@tools/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
