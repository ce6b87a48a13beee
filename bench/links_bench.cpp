#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "server/InviteLink.h"
#include "server/LinkStore.h"

namespace {

constexpr const char* kPrefix = "https://play.example/volteka/link/";

// What one POST /links costs before the store: decoding the body and checking the link.
void LinkRequestDecode(benchmark::State& state) {
    const std::string body =
        std::string("{\"link\": \"") + kPrefix + "join/" + std::string(22, 'r') + "/end\"}";
    for (auto _ : state) {
        std::string error;
        auto link = Server::DecodeLinkRequest(body, error);
        auto room = Server::InviteRoom(*link, kPrefix, error);
        benchmark::DoNotOptimize(room);
    }
}
BENCHMARK(LinkRequestDecode);

// Making a link in a store held full at its capacity: each one evicts the oldest.
void LinkStoreAddWhenFull(benchmark::State& state) {
    const auto capacity = static_cast<std::size_t>(state.range(0));
    Server::LinkStore store({capacity, 1LL << 40, 0});
    const std::string link = std::string(kPrefix) + "join/" + std::string(22, 'r') + "/end";
    std::int64_t now = 0;
    for (std::size_t i = 0; i < capacity; ++i) {
        store.Add(link, "r", now++);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Add(link, "r", now++));
    }
}
BENCHMARK(LinkStoreAddWhenFull)->Arg(1000)->Arg(10000)->Arg(100000);

// Looking up a live code in a full store.
void LinkStoreFind(benchmark::State& state) {
    const auto capacity = static_cast<std::size_t>(state.range(0));
    Server::LinkStore store({capacity, 1LL << 40, 0});
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < capacity; ++i) {
        codes.push_back(*store.Add("l", "r", 0));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Find(codes[i++ % codes.size()], 1));
    }
}
BENCHMARK(LinkStoreFind)->Arg(1000)->Arg(10000)->Arg(100000);

void InvitePageBuild(benchmark::State& state) {
    const std::string room(22, 'r');
    const std::string link = std::string(kPrefix) + "join/" + room + "/end";
    for (auto _ : state) {
        benchmark::DoNotOptimize(Server::InvitePage(room, link));
    }
}
BENCHMARK(InvitePageBuild);

}  // namespace
