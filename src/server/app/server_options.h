// SPDX-License-Identifier: MIT
// server/app/server_options.h: fizzlark-server's command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/client_address.h"

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "board.db";
    std::string dbPasswordFile;  // empty: libpq finds the password, if the database wants one
    bool verifyOnly = false;
    std::optional<std::uint64_t> testSeed;
    int workers = -1;  // -1: the default for the mode
    std::string game;  // empty: the fizzlark installed beside this program
    std::string site;  // empty: the installed page, if any
    std::size_t queueLimit = 1000;
    double ratePerMinute = 60;
    std::int64_t ticketLifetimeSeconds = 7200;
    int threads = 8;
    std::size_t maxConnections = 0;  // 0: 20000, or what the open-file limit leaves room for
    std::size_t maxPerAddress = 256;
    TrustedProxies trustedProxies;  // whose X-Forwarded-For names the client
    int cpuLimitSeconds = 60;
    int lateLimitSeconds = 30;
    int keepRejectedDays = 30;
    int pruneEverySeconds = 3600;
    bool help = false, version = false;
};

// False with a one-line reason for a bad command line.
bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions& options,
                        std::string& error);
std::string ServerUsage();

}  // namespace server
