#pragma once
// The end of a Qt test program: the leak check runs while everything is still loaded, then the
// process ends without running the libraries' exit handlers. One of them (p11-kit's, loaded
// through the desktop's libraries) has deadlocked on the C library's locale lock at exit and left
// the test run hanging after every test had passed.
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace orv::test {

[[noreturn]] inline int EndTestProgram(int result) {
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  std::_Exit(result);
}

}  // namespace orv::test
