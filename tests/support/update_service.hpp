#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace zarnu::testing {

// Sets (or, with none, unsets) an environment variable while it lives.
class EnvOverride {
 public:
  EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
  ~EnvOverride() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// The loopback HTTPS update service of tests/support/update_service.py, with
// its own test certificate authority, which this process trusts through
// SSL_CERT_FILE while the object lives (CURL_CA_BUNDLE, which would come
// first, is set aside meanwhile). Answers are set with set_routes (see the
// script for their form).
class UpdateService {
 public:
  UpdateService()
      : process_({ZARNU_PYTHON, std::string(ZARNU_TEST_SUPPORT_DIR) + "/update_service.py", folder_.path().string()}) {
    if (auto port = process_.read_line(); port && !port->empty()) port_ = *port;
  }
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;
  ~UpdateService() { process_.stop(); }

  bool started() const { return !port_.empty(); }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // Replaces every route at once, so a request never reads half a file.
  void set_routes(const Json& routes) {
    const auto temp = folder_.path() / "routes.json.tmp";
    write_file(temp, routes.dump());
    std::filesystem::rename(temp, folder_.path() / "routes.json");
  }

  // Every request so far: {"path", "accept", "user_agent"}.
  std::vector<Json> requests() const {
    std::vector<Json> found;
    std::ifstream in(folder_.path() / "requests.jsonl");
    for (std::string line; std::getline(in, line);) found.push_back(Json::parse(line));
    return found;
  }

 private:
  TempFolder folder_;
  ChildProcess process_;
  std::string port_;
  EnvOverride cert_file_{"SSL_CERT_FILE", (folder_.path() / "ca.pem").string()};
  EnvOverride ca_bundle_{"CURL_CA_BUNDLE", std::nullopt};
};

}  // namespace zarnu::testing
