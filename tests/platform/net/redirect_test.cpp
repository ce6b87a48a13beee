/*
 * Checks the rules by which a redirect is followed or refused. A table of cases goes through
 * Net::RedirectRefusal, where an empty string means follow and any text means refuse. A refused
 * row differs from the valid redirect in one field, the pending operation or the hop count, so a
 * wrong verdict points at one rule.
 */
#include <gtest/gtest.h>

#include "net/Redirect.h"

namespace {

namespace P = Net::Protocol;

// Has to pass the whole check itself; if it did not, the refused rows would pass for the wrong
// reason.
P::Redirect Valid() {
    return P::Redirect{P::Operation::JoinRoom, "alpha", "beta-2", "127.0.0.1", 6612};
}

// Every client that follows redirects takes its rules from here: a forged or wrong one must end
// the request instead of sending the player somewhere.
TEST(RedirectTest, OnlyAWellFormedAnswerToThePendingRequestIsFollowed) {
    struct Case {
        const char* what;
        P::Redirect redirect;
        P::Operation pending;
        // The limit is exclusive: kMaxRedirects - 1 is still followed, kMaxRedirects is refused.
        int hops;
        bool followed;
    };
    // Starts from a fresh Valid() on every call, so a change made for one row can't leak into
    // another.
    const auto with = [](auto change) {
        P::Redirect r = Valid();
        change(r);
        return r;
    };
    const std::vector<Case> cases = {
        {"valid", Valid(), P::Operation::JoinRoom, 0, true},
        {"the last hop allowed", Valid(), P::Operation::JoinRoom, Net::kMaxRedirects - 1, true},
        {"a host name", with([](P::Redirect& r) { r.host = "room-3.fleet.example"; }),
         P::Operation::JoinRoom, 0, true},
        {"too many hops", Valid(), P::Operation::JoinRoom, Net::kMaxRedirects, false},
        {"another request", Valid(), P::Operation::CreateRoom, 0, false},
        {"port 0", with([](P::Redirect& r) { r.port = 0; }), P::Operation::JoinRoom, 0, false},
        {"no host", with([](P::Redirect& r) { r.host.clear(); }), P::Operation::JoinRoom, 0, false},
        {"host with a scheme", with([](P::Redirect& r) { r.host = "udp://10.0.0.1"; }),
         P::Operation::JoinRoom, 0, false},
        {"host starting with a dash", with([](P::Redirect& r) { r.host = "-x"; }),
         P::Operation::JoinRoom, 0, false},
        {"host with a space", with([](P::Redirect& r) { r.host = "a b"; }), P::Operation::JoinRoom,
         0, false},
        {"server id with a colon", with([](P::Redirect& r) { r.serverId = "a:b"; }),
         P::Operation::JoinRoom, 0, false},
        {"empty sender id", with([](P::Redirect& r) { r.fromServer.clear(); }),
         P::Operation::JoinRoom, 0, false},
        {"sender id too long",
         with([](P::Redirect& r) { r.fromServer.assign(P::kMaxNameBytes + 1, 'a'); }),
         P::Operation::JoinRoom, 0, false},
    };
    for (const Case& c : cases) {
        const std::string refusal = Net::RedirectRefusal(c.redirect, c.pending, c.hops);
        // Compares only whether a refusal came back, so its wording is free to change.
        EXPECT_EQ(refusal.empty(), c.followed) << c.what << ": " << refusal;
    }
}

TEST(RedirectTest, TheMarkerNamesTheSenderAndTheServerReached) {
    const P::Redirected marker = Net::RedirectedMarker(Valid());
    EXPECT_EQ(marker.fromServer, "alpha");
    EXPECT_EQ(marker.toServer, "beta-2");
}

}  // namespace
