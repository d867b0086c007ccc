#pragma once
// SANE's "test" backend as the scanner of the tests: a private configuration folder naming only
// that backend (or none), with its settings written out in full.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace orv::test {

// The test backend's reader thread loses its buffers when sane_cancel ends it after the last
// byte was read, which is how a scan ends. Keeping the backend loaded lets the leak report name
// it, so a suppression of "libsane-test.so" can leave these leaks of its own out.
inline void KeepTestBackendLoaded() {
  Dl_info info{};
  void* init = dlsym(RTLD_DEFAULT, "sane_init");
  if (init == nullptr || dladdr(init, &info) == 0 || info.dli_fname == nullptr) return;
  const std::filesystem::path backend =
      std::filesystem::path(info.dli_fname).parent_path() / "sane" / "libsane-test.so.1";
  dlopen(backend.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// Writes dll.conf and test.conf into `dir`: two test devices scanning grey at 50 dpi over
// 80 x 100 mm unless `changes` says otherwise, or no backend at all.
inline void WriteSaneTestConfig(const std::filesystem::path& dir,
                                const std::map<std::string, std::string>& changes,
                                bool backend = true) {
  std::map<std::string, std::string> conf = {{"number_of_devices", "2"},
                                             {"mode", "Gray"},
                                             {"depth", "8"},
                                             {"hand-scanner", "false"},
                                             {"three-pass", "false"},
                                             {"three-pass-order", "RGB"},
                                             {"resolution_min", "1.0"},
                                             {"resolution_max", "1200.0"},
                                             {"resolution_quant", "1.0"},
                                             {"resolution", "50.0"},
                                             {"test-picture", "\"Solid black\""},
                                             {"read-delay", "false"},
                                             {"read-delay-duration", "1000"},
                                             {"read-status-code", "\"Default\""},
                                             {"geometry_min", "0.0"},
                                             {"geometry_max", "200.0"},
                                             {"geometry_quant", "1.0"},
                                             {"tl_x", "0.0"},
                                             {"tl_y", "0.0"},
                                             {"br_x", "80.0"},
                                             {"br_y", "100.0"}};
  for (const auto& [key, value] : changes) conf[key] = value;
  std::ofstream(dir / "dll.conf") << (backend ? "test\n" : "");
  std::ofstream out(dir / "test.conf");
  for (const auto& [key, value] : conf) out << key << ' ' << value << '\n';
}

}  // namespace orv::test
