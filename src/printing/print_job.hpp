#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "os/tcp_client.hpp"
#include "platform/platform.hpp"

namespace zarnu::printing {

// Sends the bytes to a network printer ("tcp://host[:port]") or to a spooler
// queue. Blocks its thread until the job has been handed over or has failed.
Status run_raw_print_job(std::string_view printer, std::span<const std::uint8_t> bytes,
                         const os::TcpTimeouts& timeouts = {});

}  // namespace zarnu::printing
