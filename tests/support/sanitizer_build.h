#pragma once
// VEXI_TEST_ASAN is defined where the tests are built under AddressSanitizer, however the
// compiler says so.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXI_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VEXI_TEST_ASAN 1
#endif
