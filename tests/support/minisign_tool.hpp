#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/base64_encode.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace zarnu::testing {

// Key pairs and signatures made by the distribution's minisign tool in a
// folder of the test's. Texts come back as the update settings and release
// descriptions carry them: base64 of the whole file.
class MinisignTool {
 public:
  explicit MinisignTool(std::filesystem::path folder) : folder_(std::move(folder)) {}

  static bool available() { return ::access("/usr/bin/minisign", X_OK) == 0; }

  // A key pair without a password; the public key file as base64, or "" when
  // the tool failed.
  std::string make_key(const std::string& name) {
    if (run_program({"minisign", "-G", "-W", "-f", "-p", public_key_file(name), "-s", secret_key_file(name)}) != 0)
      return "";
    return encode_base64(read_file(public_key_file(name)));
  }

  // Signs `file` with the named key, pre-hashed unless `legacy`; the
  // signature file as base64, or "" when the tool failed.
  std::string sign(const std::string& name, const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "zarnu test release") {
    const std::string out = (folder_ / (name + (legacy ? ".legacy" : ".prehashed") + ".minisig")).string();
    std::vector<std::string> args = {"minisign", "-S", "-s", secret_key_file(name), "-m", file.string(),
                                     "-x", out, "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    if (run_program(args) != 0) return "";
    return encode_base64(read_file(out));
  }

 private:
  std::string public_key_file(const std::string& name) const { return (folder_ / (name + ".pub")).string(); }
  std::string secret_key_file(const std::string& name) const { return (folder_ / (name + ".key")).string(); }

  std::filesystem::path folder_;
};

}  // namespace zarnu::testing
