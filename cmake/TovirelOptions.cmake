# Build settings that end up compiled into the program. The production
# defaults name the chain's private network; the development preset (used by
# scripts/test, scripts/demo and scripts/bench) points every address at
# loopback so that nothing built for testing can reach another host.

set(TOVIREL_DEFAULT_SERVER_A "10.0.0.10" CACHE STRING
    "Central database server used by the main window and the first-run file")
set(TOVIREL_DEFAULT_SERVER_B "10.0.0.11" CACHE STRING
    "Central database server used by the transaction loader and the settings dialog")
set(TOVIREL_DEFAULT_ACCOUNTING_SERVER "10.0.0.12" CACHE STRING
    "Accounting database server of the offers window")
set(TOVIREL_UPDATE_SERVER "" CACHE STRING
    "Base address of the update server, e.g. https://updates.example.org; empty means no update check")
set(TOVIREL_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key (raw 32 bytes, base64) that signs downloaded updates")

set(TOVIREL_DEFAULT_DBPASS "tuqvex" CACHE STRING
    "Central database password assumed when Config.ini has none")
set(TOVIREL_DEFAULT_ACCOUNTING_PASSWORD "tuqvex" CACHE STRING
    "Accounting database password assumed when Config.ini's [Accounting] has none")

# The scrambler's constants. A stored password can only be read back by a
# build that uses the same three values, so they never change once shipped.
set(TOVIREL_SCRAMBLER_KEY "0x1F4B" CACHE STRING "16-bit key of the stored-password scrambler")
set(TOVIREL_SCRAMBLER_M "0x9E37" CACHE STRING "16-bit multiplier of the stored-password scrambler")
set(TOVIREL_SCRAMBLER_A "0x3C6F" CACHE STRING "16-bit addend of the stored-password scrambler")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in
               ${CMAKE_BINARY_DIR}/generated/settings/BuildConfig.h @ONLY)

# A build for hunting faults in threads and memory (the presets asan and
# tsan; TOVIREL_PRESET=tsan scripts/test runs the tests in it). Qt and the
# client libraries are not instrumented: a thread report whose lock or wait
# lies inside QWaitCondition is the sanitizer not seeing Qt's own unlock.
set(TOVIREL_SANITIZE "" CACHE STRING "address (with undefined behaviour) or thread; empty: none")
if(TOVIREL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TOVIREL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TOVIREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TOVIREL_SANITIZE is address, thread or empty, not ${TOVIREL_SANITIZE}")
endif()
