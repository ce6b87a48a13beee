#pragma once

// The load tool against a fleet: redis-server and N volteka-server processes sharing its room
// directory, each pinned to a core of its own; every client connects to the first process and
// follows its redirects, so that the rooms spread over the fleet as the directory places them.

#include <string>
#include <vector>

#include "LoadClients.h"

namespace Load {

struct FleetOptions {
    int processes = 0;            // the fleet measured against one process; 0: no fleet runs
    std::vector<int> serverCpus;  // a core per process, the first for the single one too
    std::string redis;            // HOST:PORT of a running redis-server; empty: one is started
    int redisPort = 0;            // of the one started; 0: a free loopback port
    int redisCpu = -1;            // of the one started; -1: the tool's own cores
    int repeats = 3;
    // --clients for the whole fleet instead of for each process.
    bool sameTotal = false;
};

// Runs of one process and of `processes`, alternated, `repeats` of each, on the same load;
// prints every run and a FLEET line with the medians and their ratio. The exit status.
int RunFleetComparison(const Options& options, const FleetOptions& fleet);

}  // namespace Load
