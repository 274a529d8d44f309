# The boot program. It ends as libprogram.a, libfdt.a and image.lds, which tools/pack-image links
# round a kernel.

enable_language(ASM)

# Debian's ARM packages, each unpacked into a directory of its name.
set(ARMEL ${PROJECT_BINARY_DIR}/armel)
set(ARMEL_LIBRARIES usr/lib/arm-linux-gnueabi)

execute_process(COMMAND ${TOOLS}/fetch-armel ${ARMEL} libfdt-dev COMMAND_ERROR_IS_FATAL ANY)
set(LIBFDT ${PROJECT_BINARY_DIR}/libfdt.a)
configure_file(${ARMEL}/libfdt-dev/${ARMEL_LIBRARIES}/libfdt.a ${LIBFDT} COPYONLY)
include_directories(SYSTEM ${ARMEL}/libfdt-dev/usr/include)

# ARMv4 lets one image run on every family of the processor table. Outside the decoder, size counts
# for more than speed.
add_compile_options(
  -march=armv4 -marm -mfloat-abi=soft -fPIC
  "$<$<COMPILE_LANGUAGE:ASM>:-Wa,--fatal-warnings>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-Os;-ffreestanding;-mno-unaligned-access;-fno-short-enums>"
  "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>"
  "${PRODUCT_WARNINGS}")
add_link_options(-nostdlib -Wl,--fatal-warnings,-z,noexecstack,--no-warn-rwx-segments)

set(PC_RELATIVE
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include pc_relative.h;-fno-zero-initialized-in-bss>")

add_library(support OBJECT support/cpu_registers.cpp support/division.cpp support/string.cpp)
target_compile_options(support PRIVATE "${PC_RELATIVE}")
add_library(stack_guard OBJECT support/stack_guard.S)

add_library(boot_early OBJECT ${BOOT_EARLY_SOURCES} boot/silent_console.cpp
  boot/header.S boot/startup.S boot/caches.S boot/hyp_stub.S boot/uefi_handover.S)

# Nearly all of a boot is spent in the LZMA library's one loop, which has more live values than ARM
# has registers. These options keep it from spilling and from jumping back for each bit; together
# they save a tenth of the boot. Change them only with `make bench` at hand.
set(LZMA_TUNING -O3 -mtune=cortex-a15 -fno-schedule-insns -fno-forward-propagate
  -fno-inline-functions-called-once -fno-tree-loop-optimize --param=max-grow-copy-bb-insns=30)
add_library(decoder OBJECT ${BOOT_SOURCES} ${LZMA_SDK}/LzmaDec.c)
set_property(SOURCE ${LZMA_SDK}/LzmaDec.c PROPERTY COMPILE_OPTIONS ${LZMA_TUNING})
set_property(SOURCE boot/xz/branch_filter.cpp PROPERTY COMPILE_OPTIONS -O3)
add_library(boot OBJECT boot/unpack_kernel.cpp)

# Firmware may be Thumb code, and ARMv4 cannot call that.
add_library(efi OBJECT ${EFI_SOURCES} efi/kernel_size.cpp)
target_compile_options(efi PRIVATE -march=armv7-a "${PC_RELATIVE}")

# The stub comes last: of an inline function that both sides use, the linker keeps the first copy,
# and that must be the ARMv4 one.
add_library(program STATIC)
target_link_libraries(program PRIVATE support stack_guard boot_early decoder boot efi)
add_custom_command(TARGET program PRE_LINK
  COMMAND ${TOOLS}/check-addressing
          $<TARGET_OBJECTS:stack_guard> $<TARGET_OBJECTS:decoder> $<TARGET_OBJECTS:boot>
          --early $<TARGET_OBJECTS:support> $<TARGET_OBJECTS:boot_early> $<TARGET_OBJECTS:efi>
  COMMAND_EXPAND_LISTS)

set(LINKER_SCRIPT ${PROJECT_BINARY_DIR}/image.lds)
add_custom_command(OUTPUT ${LINKER_SCRIPT}
  COMMAND ${CMAKE_C_COMPILER} -E -P -x c -undef -I ${PROJECT_SOURCE_DIR}/include
          -MD -MF ${LINKER_SCRIPT}.d -MT ${LINKER_SCRIPT}
          ${PROJECT_SOURCE_DIR}/boot/image.lds -o ${LINKER_SCRIPT}
  DEPFILE ${LINKER_SCRIPT}.d)
add_custom_target(linker_script DEPENDS ${LINKER_SCRIPT})
add_dependencies(program linker_script)

# A flat binary, as NAME.bin in the top of the build directory.
function(add_flat_binary name)
  set(script ${PROJECT_SOURCE_DIR}/cmake/flat.lds)
  add_executable(${name} ${ARGN})
  target_link_options(${name} PRIVATE -T ${script})
  set_target_properties(${name} PROPERTIES
    SUFFIX .elf RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR} LINK_DEPENDS ${script})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${PROJECT_BINARY_DIR}/${name}.bin
    BYPRODUCTS ${PROJECT_BINARY_DIR}/${name}.bin)
endfunction()
