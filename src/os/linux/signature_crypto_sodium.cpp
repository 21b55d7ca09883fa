// Ed25519 and BLAKE2b from libsodium.
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "os/linux/unique_fd.hpp"
#include "os/os_error.hpp"
#include "os/signature_crypto.hpp"

namespace zarnu::os {

namespace {

// sodium_init picks its implementations once; without it nothing can be
// trusted to verify, and it fails only when the system has no random source.
void ensure_sodium() {
  // call_once lets one thread run sodium_init and holds any other first callers until it has
  // returned.
  static std::once_flag once;
  std::call_once(once, [] {
    if (::sodium_init() < 0) std::abort();
  });
}

// A read-only view of a whole file, unmapped with it.
class MappedFile {
 public:
  MappedFile() = default;
  // Copying is deleted so that exactly one object unmaps the region.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }

  Status map(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(os_error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    // The size is read once; only that many bytes are mapped and verified.
    size_ = static_cast<std::size_t>(info.st_size);
    if (size_ == 0) return {};  // nothing to map; the message is empty
    // The mapping stays valid after the descriptor closes when map returns.
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) return std::unexpected(os_error_text(errno));
    data_ = data;
    return {};
  }
  // For an empty file data_ stays null and the span is empty, so libsodium gets a zero-length
  // message.
  std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(data_), data_ ? size_ : 0}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

// crypto_sign_verify_detached returns 0 only when the signature matches these bytes under this
// key; any other result gives false.
bool ed25519_verify(const Ed25519PublicKey& key, const Ed25519Signature& signature,
                    std::span<const std::uint8_t> message) {
  ensure_sodium();
  return ::crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

Result<bool> ed25519_verify_file(const Ed25519PublicKey& key, const Ed25519Signature& signature,
                                 const std::filesystem::path& file) {
  MappedFile mapped;
  // An open, stat or mmap failure becomes the error; a signature that does not match is a
  // successful false.
  if (auto done = mapped.map(file); !done) return std::unexpected(std::move(done.error()));
  return ed25519_verify(key, signature, mapped.bytes());
}

Result<Blake2b512> blake2b_512_file(const std::filesystem::path& file) {
  ensure_sodium();
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(os_error_text(errno));
  crypto_generichash_state state;
  Blake2b512 hash{};
  ::crypto_generichash_init(&state, nullptr, 0, hash.size());
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    // The file is hashed in 64 KiB pieces, so it is never held in memory whole; reads cut short by
    // a signal are repeated.
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (got == 0) break;
    ::crypto_generichash_update(&state, buffer, static_cast<unsigned long long>(got));
  }
  ::crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

}  // namespace zarnu::os
