#pragma once
#include <string>

#include "base/result.hpp"
#include "os/tcp_client.hpp"
#include "platform/platform.hpp"
#include "platform/tasks.hpp"

namespace zarnu::printing {

// The `print_raw` command once its arguments are read: decodes the job, logs
// it and runs it on the blocking pool, so that the awaiting task's thread stays
// free while the printer or the network takes its time.
boost::asio::awaitable<Status> print_raw(std::string printer, std::string base64, os::TcpTimeouts timeouts = {});

}  // namespace zarnu::printing
