/*
 * Simulates game clients in rooms, has them send events that carry their sending time, and
 * measures how many arrive and how late. RunClients deals whole rooms out to Worker threads, waits
 * until the rooms have settled, publishes the times of the run in a Schedule and adds up the
 * counts after joining the threads. A Worker runs one epoll loop over its clients, which have an
 * ENet host each: Service takes network events, OnMessage moves a client on towards its room, and
 * SendDue sends what is due. The threads share the Schedule, while rooms and clients belong to one
 * Worker and need no lock.
 */
#include "LoadClients.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "net/Redirect.h"
#include "net/Types.h"

namespace Load {

namespace {

// A join by name that the directory cannot place yet asks again this often, this many times.
constexpr int kJoinRetries = 50;
// Fifty tries at this distance make at least five seconds before the client is refused.
constexpr std::int64_t kJoinRetryNs = 100'000'000;

}  // namespace

// Works on its own copy, because nth_element reorders the values. No values give a default
// Percentiles.
Percentiles Summarise(std::vector<double> values) {
    Percentiles p;
    if (values.empty()) {
        return p;
    }
    auto at = [&values](double q) {
        // The position is rounded down: of 4 values the median is at 1.5, so index 1, the lower of
        // the middle two, and p99 is at 2.97, so index 2.
        const auto k = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k),
                         values.end());
        return values[k];
    };
    p.median = at(0.5);
    p.p99 = at(0.99);
    p.max = *std::max_element(values.begin(), values.end());
    return p;
}

// Adds a room and its clients, to be called before Run. They refer to each other by index, since
// pointers would not survive the growth of the vectors. The member with index 0 creates the room
// and the others join it.
void Worker::AddRoom(int roomIndex, int members, bool newcomers) {
    Room room;
    // Both kinds of room are numbered from 0, so the word in the name keeps "load-3" and "late-3"
    // apart.
    room.name = options_.roomPrefix + (newcomers ? "late-" : "load-") + std::to_string(roomIndex);
    room.newcomers = newcomers;
    for (int i = 0; i < members; ++i) {
        LoadClient c;
        c.room = static_cast<int>(rooms_.size());
        c.index = i;
        c.newcomer = newcomers;
        room.members.push_back(static_cast<int>(clients_.size()));
        clients_.push_back(std::move(c));
    }
    rooms_.push_back(std::move(room));
}

// The caller passes the same globalIndex to one worker after another, so that spread clients cover
// the interval across all threads and not anew in each.
void Worker::SetOffsets(int& globalIndex, int totalClients) {
    const std::int64_t interval = 1'000'000'000LL / options_.rate;
    for (auto& c : clients_) {
        // In step every client sends on one shared tick, as a game's clients do at a
        // common frame rate; rooms in step, the members of a room at their own moments
        // and every room at the same ones; spread, each at its own moment of the interval.
        std::int64_t offset = 0;
        // At 20 Hz the interval is 50 ms. Spread over 100 clients, number 10 sends at 5 ms; with
        // rooms of 5 in step, member 2 of a room sends at 20 ms.
        if (options_.phasing == Phasing::Spread) {
            offset = interval * globalIndex / totalClients;
        } else if (options_.phasing == Phasing::RoomsInStep) {
            offset = interval * c.index / options_.roomSize;
        }
        c.nextSendNs = offset;
        ++globalIndex;
    }
}

void Worker::Run() {
    epoll_ = epoll_create1(0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port_);
    server_ = address;
    for (auto& c : clients_) {
        // Clients hold an address of their own because a redirect changes it for one of them.
        c.address = server_;
    }
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        if (!clients_[i].newcomer) {
            Open(static_cast<int>(i));
        }
    }
    bool newcomersOpened = false;
    std::vector<epoll_event> ready(256);
    std::int64_t lastSweepNs = 0;
    while (!schedule_.quit.load(std::memory_order_relaxed)) {
        const std::int64_t now = NowNs();
        // The acquire pairs with the release store in RunClients: once start is not 0, the plain
        // times of the schedule are visible too. Before that they must not be read.
        const std::int64_t start = schedule_.startNs.load(std::memory_order_acquire);
        if (start != 0 && now >= schedule_.stopNs) {
            break;
        }
        if (start != 0 && !newcomersOpened && now >= schedule_.newcomersAtNs) {
            newcomersOpened = true;
            for (std::size_t i = 0; i < clients_.size(); ++i) {
                if (clients_[i].newcomer) {
                    Open(static_cast<int>(i));
                }
            }
        }
        // Waiting 5 ms at the longest lets the loop notice quit, the start and the newcomers'
        // moment even when the network is silent.
        std::int64_t wakeNs = now + 5'000'000;
        if (start != 0) {
            wakeNs = std::min(wakeNs, SendDue(now, start));
        }
        // Rounded up to whole milliseconds, so that the loop does not wake early and spin: 1.2 ms
        // left becomes 2. A moment already past gives 0.
        const int timeoutMs =
            static_cast<int>(std::max<std::int64_t>(0, (wakeNs - NowNs() + 999'999) / 1'000'000));
        const int n = epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()),
                                 std::min(timeoutMs, 5));
        for (int i = 0; i < n; ++i) {
            Service(static_cast<int>(ready[static_cast<std::size_t>(i)].data.u32));
        }
        // ENet's own timers (resends, pings) run on every service: idle hosts get one now
        // and then.
        if (NowNs() - lastSweepNs > 20'000'000) {
            lastSweepNs = NowNs();
            for (std::size_t i = 0; i < clients_.size(); ++i) {
                LoadClient& c = clients_[i];
                // A retry is picked up by this sweep, so it goes out up to about 20 ms after its
                // moment.
                if (c.retryAtNs != 0 && lastSweepNs >= c.retryAtNs) {
                    c.retryAtNs = 0;
                    SendRequestAgain(c);
                }
                if (c.host != nullptr) {
                    Service(static_cast<int>(i));
                }
            }
        }
    }
    for (auto& c : clients_) {
        if (c.peer != nullptr) {
            // Tells the server at once without waiting for its answer. The client's state is left
            // alone, because RunClients counts it after the join.
            enet_peer_disconnect_now(c.peer, 0);
            c.peer = nullptr;
        }
        if (c.host != nullptr) {
            enet_host_destroy(c.host);
            c.host = nullptr;
        }
    }
    close(epoll_);
}

// Gives client i a fresh ENet host and starts to connect it to c.address, both for the first
// connection and after a redirect. The connection is complete only when Service sees the connect
// event.
void Worker::Open(int i) {
    LoadClient& c = clients_[static_cast<std::size_t>(i)];
    c.host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (c.host == nullptr) {
        c.state = LoadClient::State::Lost;
        c.refusal = "no socket";
        // Without this RunClients would wait out its time limit for a room that can no longer
        // fill.
        Settle(c.room);
        return;
    }
    c.peer = enet_host_connect(c.host, &c.address, 2, 0);
    c.fd = static_cast<int>(c.host->socket);
    epoll_event event{};
    event.events = EPOLLIN;
    // epoll hands this index back to Run, which passes it to Service.
    event.data.u32 = static_cast<std::uint32_t>(i);
    epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &event);
    // Sends the connect request now instead of at the host's next service.
    enet_host_flush(c.host);
}

// Drops the connection but keeps the client's state, request and hops, which FollowRedirect needs
// to carry on elsewhere.
void Worker::Close(LoadClient& c) {
    if (c.host == nullptr) {
        return;
    }
    // Taken out of epoll before the socket closes, because the next socket opened can get the same
    // descriptor number.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    if (c.peer != nullptr) {
        enet_peer_disconnect_now(c.peer, 0);
        c.peer = nullptr;
    }
    enet_host_destroy(c.host);
    c.host = nullptr;
}

// Sends the bytes kept in c.request once more, for a join that found no room and for a request
// that was redirected. Does nothing without a connection or a request.
void Worker::SendRequestAgain(LoadClient& c) {
    if (c.peer == nullptr || c.request.empty()) {
        return;
    }
    ENetPacket* packet =
        enet_packet_create(c.request.data(), c.request.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(c.peer, 0, packet) != 0) {
        // ENet takes the packet over only when the send succeeds; otherwise it is still ours to
        // free.
        enet_packet_destroy(packet);
    }
    enet_host_flush(c.host);
}

// Moves a client to the server its redirect names, with the same request. Called by Service after
// OnMessage has returned, since it destroys the host that delivered the message.
void Worker::FollowRedirect(int i) {
    LoadClient& c = clients_[static_cast<std::size_t>(i)];
    const P::Redirect m = std::move(*c.redirect);
    c.redirect.reset();
    if (c.state != LoadClient::State::Joining || c.request.empty()) {
        return;  // answers nothing this client asked
    }
    if (const std::string refusal = Net::RedirectRefusal(m, c.requestOp, c.hops);
        !refusal.empty()) {
        Refuse(c, refusal);
        return;
    }
    ENetAddress next{};
    // Resolved before the old connection is closed, so that a name that fails leaves the client's
    // host in place.
    if (enet_address_set_host(&next, m.host.c_str()) != 0) {
        Refuse(c, "a redirect named a host that does not resolve");
        return;
    }
    next.port = m.port;
    // Open connects to c.address, so the new address has to be set first. The marker makes Service
    // send it after the Hello, and makes the Welcome resend the request instead of starting a new
    // one.
    Close(c);
    c.address = next;
    c.marker = Net::RedirectedMarker(m);
    ++c.hops;
    Open(i);
}

void Worker::Settle(int room) {
    Room& r = rooms_[static_cast<std::size_t>(room)];
    // Several members can get here for one room, but it counts once. Rooms of newcomers stay out
    // of the count, because they open only after RunClients has stopped waiting for it.
    if (!r.settled && !r.newcomers) {
        r.settled = true;
        schedule_.roomsSettled.fetch_add(1);
    }
}

// Settles the room when none of its members is still on the way. Refused and lost members count as
// done, so a room that failed does not hold up the start.
void Worker::CheckRoomReady(int room) {
    Room& r = rooms_[static_cast<std::size_t>(room)];
    bool allDone = true;
    for (int m : r.members) {
        const auto state = clients_[static_cast<std::size_t>(m)].state;
        allDone = allDone && state != LoadClient::State::Connecting &&
                  state != LoadClient::State::Greeting && state != LoadClient::State::Ready &&
                  state != LoadClient::State::Joining;
    }
    if (allDone) {
        Settle(room);
    }
}

// Ends a client's part with a reason, which RunClients tallies in causes. A client that was in its
// room becomes Lost, any other Refused.
void Worker::Refuse(LoadClient& c, std::string why) {
    if (c.state == LoadClient::State::InRoom) {
        c.state = LoadClient::State::Lost;
    } else {
        c.state = LoadClient::State::Refused;
    }
    c.refusal = std::move(why);
    // Members waiting for a creator that was refused are refused with it.
    if (c.index == 0) {
        for (int m : rooms_[static_cast<std::size_t>(c.room)].members) {
            auto& other = clients_[static_cast<std::size_t>(m)];
            if (other.state == LoadClient::State::Ready) {
                other.state = LoadClient::State::Refused;
                other.refusal = "its room was not created";
            }
        }
    }
    CheckRoomReady(c.room);
}

void Worker::OnMessage(int i, std::span<const std::uint8_t> bytes) {
    // The parts of a batch are handled in order as if they had come singly. A batch that cannot be
    // split is dropped whole.
    if (!bytes.empty() && bytes[0] == P::kBatchType) {
        std::vector<std::span<const std::uint8_t>> parts;
        std::string error;
        if (P::SplitBatch(bytes, parts, error)) {
            for (const auto part : parts) {
                OnMessage(i, part);
            }
        }
        return;
    }
    LoadClient& c = clients_[static_cast<std::size_t>(i)];
    Room& room = rooms_[static_cast<std::size_t>(c.room)];
    std::string error;
    P::ServerMessage message = P::DecodeServerMessage(bytes, error);
    if (auto* event = std::get_if<P::Event>(&message)) {
        const auto& payload = event->payload.bytes;
        std::int64_t sentNs = 0;
        if (event->code != 1 || payload.size() < sizeof sentNs) {
            return;
        }
        std::memcpy(&sentNs, payload.data(), sizeof sentNs);
        // The sending time decides, not the arrival, just as in SendDue's count of sent events. An
        // event sent at the very end of the window therefore counts even when it arrives after it.
        if (sentNs >= schedule_.windowStartNs && sentNs < schedule_.windowEndNs) {
            ++c.delivered;
            c.latenciesMs.push_back(static_cast<double>(NowNs() - sentNs) / 1e6);
        }
    } else if (std::holds_alternative<P::Welcome>(message)) {
        if (c.marker) {
            // Redirected: the request this server holds the answer to.
            c.marker.reset();
            c.state = LoadClient::State::Joining;
            SendRequestAgain(c);
            return;
        }
        c.state = LoadClient::State::Ready;
        if (c.index == 0) {
            P::CreateRoom create;
            create.roomName = options_.fleet ? "" : room.name;
            // The field is one byte, so the members of a room have to number at most 255.
            create.options.options.maxPlayers = static_cast<std::uint8_t>(room.members.size());
            create.options.options.isVisible = false;
            c.state = LoadClient::State::Joining;
            // The others wait in Ready until this is answered, because a join needs a room that
            // exists.
            Request(c, create, P::Operation::CreateRoom);
        } else if (clients_[static_cast<std::size_t>(room.members[0])].state ==
                   LoadClient::State::InRoom) {
            // The creator was in the room before this member was welcomed. In the opposite order
            // the member stays Ready, and the creator's RoomJoined below sends its join.
            c.state = LoadClient::State::Joining;
            Request(c, P::JoinRoom{room.name, {}}, P::Operation::JoinRoom);
        }
    } else if (auto* joined = std::get_if<P::RoomJoined>(&message)) {
        c.state = LoadClient::State::InRoom;
        // The request is answered; with nothing kept, a late redirect or retry has no effect.
        c.request.clear();
        if (c.index == 0) {
            // The server's answer decides the name that the other members join by. The port is
            // that of the server the creator ended up on, by which RunClients counts rooms and
            // deliveries.
            room.name = joined->room.name;
            room.serverPort = c.address.port;
            for (int m : room.members) {
                auto& other = clients_[static_cast<std::size_t>(m)];
                // Members not yet welcomed are passed over: their Welcome will find the creator in
                // the room and join then.
                if (other.state == LoadClient::State::Ready) {
                    other.state = LoadClient::State::Joining;
                    Request(other, P::JoinRoom{room.name, {}}, P::Operation::JoinRoom);
                    // The loop is servicing the creator's host, not this one, so the join would
                    // otherwise lie until that host's turn.
                    enet_host_flush(other.host);
                }
            }
        }
        CheckRoomReady(c.room);
    } else if (auto* redirect = std::get_if<P::Redirect>(&message)) {
        // Only kept here, because Service is still reading from the host that following the
        // redirect destroys.
        c.redirect = std::move(*redirect);
    } else if (auto* failed = std::get_if<P::OperationFailed>(&message)) {
        // A fleet's directory shows a new room a moment after it is made: a join by name that
        // came first asks again.
        if (options_.fleet && failed->code == Net::FailureCode::RoomNotFound &&
            c.requestOp == P::Operation::JoinRoom && c.retries < kJoinRetries) {
            // The client stays in Joining, so its room is not settled yet; the sweep in Run sends
            // the request again.
            ++c.retries;
            c.retryAtNs = NowNs() + kJoinRetryNs;
            return;
        }
        Refuse(c, "failure " + std::to_string(failed->code) + ": " + failed->message);
    }
}

// Takes all events waiting at client i's host. The timeout of 0 keeps one client from holding up
// the others of this worker, and also lets ENet do its resends.
void Worker::Service(int i) {
    LoadClient& c = clients_[static_cast<std::size_t>(i)];
    if (c.host == nullptr) {
        return;
    }
    ENetEvent event{};
    while (c.host != nullptr && enet_host_service(c.host, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                c.state = LoadClient::State::Greeting;
                Send(c, P::Hello{options_.protocol, "volteka", "load" + std::to_string(i), ""});
                if (c.marker) {
                    Send(c, *c.marker);
                }
                break;
            case ENET_EVENT_TYPE_DISCONNECT: {
                // ENet has already reset the peer when it reports this event, so there is nothing
                // left to disconnect.
                c.peer = nullptr;
                const auto cause = Net::DisconnectCauseFromWire(event.data);
                Refuse(c, "disconnected: " + std::string(Net::ToString(cause)));
                epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
                enet_host_destroy(c.host);
                c.host = nullptr;
                return;
            }
            case ENET_EVENT_TYPE_RECEIVE:
                OnMessage(i, {event.packet->data, event.packet->dataLength});
                // A received packet belongs to the receiver. It is freed after OnMessage, which
                // reads spans that point into its data.
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        if (c.redirect) {
            // A new host replaces this one: nothing more is read from it.
            FollowRedirect(i);
            return;
        }
    }
}

// Sends one event for each client in its room whose moment has come, and returns when the next one
// is due, which Run takes as its time to wake.
std::int64_t Worker::SendDue(std::int64_t now, std::int64_t start) {
    const std::int64_t interval = 1'000'000'000LL / options_.rate;
    std::int64_t next = now + interval;
    // Nothing is sent after the window, but the loop runs on until stopNs to receive what is still
    // under way.
    if (now >= schedule_.windowEndNs) {
        return schedule_.stopNs;
    }
    for (auto& c : clients_) {
        if (c.state != LoadClient::State::InRoom) {
            continue;
        }
        if (c.nextSendNs < start) {
            c.nextSendNs += start;  // the offset becomes a moment once the start is known
        }
        if (c.nextSendNs <= now) {
            // Read anew for each event: the sends before it in this loop take time, which the
            // pass's earlier now would add to the latency.
            const std::int64_t at = NowNs();
            if (at < schedule_.windowEndNs) {
                P::RaiseEvent raise;
                raise.code = 1;
                raise.receivers = Net::Receivers::Others;
                raise.reliable = !options_.unreliable;
                raise.payload.kind = P::Payload::Kind::Bytes;
                raise.payload.bytes.assign(static_cast<std::size_t>(options_.payload), 0);
                // The sending time fills the first bytes of the payload, where OnMessage reads it,
                // so the payload option has to be at least that long.
                std::memcpy(raise.payload.bytes.data(), &at, sizeof at);
                Send(c, raise, raise.reliable);
                enet_host_flush(c.host);
                if (at >= schedule_.windowStartNs) {
                    ++c.sent;
                }
            }
            // Moments missed in a stall are skipped, not made up for, and the phase is kept. With
            // an interval of 50 ms, a moment of 100 ms and now at 230 ms, one event goes out and
            // the next is due at 250 ms.
            while (c.nextSendNs <= now) {
                c.nextSendNs += interval;
            }
        }
        next = std::min(next, c.nextSendNs);
    }
    return next;
}

// Cuts the clients into rooms: 10 in rooms of 4 give 4, 4, 2. Both arguments have to be above 0,
// as the loop needs a step and back() an entry.
std::vector<int> RoomSizes(int clients, int roomSize) {
    std::vector<int> sizes;
    for (int left = clients; left > 0; left -= roomSize) {
        sizes.push_back(std::min(left, roomSize));
    }
    // Events go to the others in a room, so a client alone would have no receiver. It joins the
    // room before: 9 in rooms of 4 give 4, 5.
    if (sizes.back() < 2 && sizes.size() > 1) {
        sizes[sizes.size() - 2] += sizes.back();
        sizes.pop_back();
    }
    return sizes;
}

RunResult RunClients(const Options& options, int clients, int port,
                     const std::function<void(bool)>& window) {
    RunResult result;
    result.clients = clients;
    const std::vector<int> sizes = RoomSizes(clients, options.roomSize);
    const std::vector<int> lateSizes =
        options.newcomers > 0 ? RoomSizes(options.newcomers, options.roomSize) : std::vector<int>{};
    // A room stays whole on one thread, so more threads than rooms would have nothing to do.
    const int threads = std::max(1, std::min<int>(options.threads, static_cast<int>(sizes.size())));
    Schedule schedule;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(std::make_unique<Worker>(options, schedule, port));
    }
    for (std::size_t r = 0; r < sizes.size(); ++r) {
        // Dealt out in turn: with 5 rooms and 2 workers, the first gets 0, 2 and 4, the second 1
        // and 3.
        workers[r % workers.size()]->AddRoom(static_cast<int>(r), sizes[r], false);
    }
    for (std::size_t r = 0; r < lateSizes.size(); ++r) {
        workers[r % workers.size()]->AddRoom(static_cast<int>(r), lateSizes[r], true);
    }
    int globalIndex = 0;
    for (auto& w : workers) {
        w->SetOffsets(globalIndex, clients + options.newcomers);
    }
    std::vector<std::thread> running;
    for (auto& w : workers) {
        running.emplace_back([&w] { w->Run(); });
    }
    // After 30 seconds the run starts with the rooms there are; clients still on their way then
    // are not counted as playing unless they get in later.
    const auto placedBy = Clock::now() + std::chrono::seconds(30);
    while (schedule.roomsSettled.load() < static_cast<int>(sizes.size()) &&
           Clock::now() < placedBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A start 100 ms ahead lets the workers see the schedule before the first event is due.
    const std::int64_t start = NowNs() + 100'000'000;
    schedule.windowStartNs = start + static_cast<std::int64_t>(options.warmup * 1e9);
    schedule.windowEndNs =
        schedule.windowStartNs + static_cast<std::int64_t>(options.seconds * 1e9);
    // One and a half seconds for events sent at the window's end to arrive.
    schedule.stopNs = schedule.windowEndNs + 1'500'000'000;
    schedule.newcomersAtNs = schedule.windowStartNs;
    // Stored last, because a value other than 0 tells the workers that the times above are ready
    // to read.
    schedule.startNs.store(start, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::nanoseconds(schedule.windowStartNs - NowNs()));
    // Called on this thread while the workers go on, so that measurements cover exactly the
    // stretch whose events are counted.
    window(true);
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(std::max<std::int64_t>(schedule.windowEndNs - NowNs(), 0)));
    window(false);
    // The workers' counts are plain fields and may be read only after their threads have ended.
    for (auto& t : running) {
        t.join();
    }

    std::uint64_t sentTotal = 0;
    std::uint64_t delivered = 0;
    double expected = 0;
    std::vector<double> latencies;
    for (const auto& w : workers) {
        const auto& cs = w->clients();
        for (const auto& room : w->rooms()) {
            int inRoom = 0;
            std::uint64_t roomSent = 0;
            std::uint64_t roomDelivered = 0;
            for (int m : room.members) {
                const LoadClient& c = cs[static_cast<std::size_t>(m)];
                // A client lost on the way still counts as playing, because what it sent and
                // received before that is in the totals.
                const bool playing =
                    c.state == LoadClient::State::InRoom || c.state == LoadClient::State::Lost;
                if (!c.refusal.empty()) {
                    result.causes[c.refusal] += 1;
                }
                if (c.newcomer) {
                    (playing ? result.newcomersAdmitted : result.newcomersRefused) += 1;
                    // Newcomers show whether the servers still admit players under load; their
                    // events stay out of the totals.
                    continue;
                }
                if (c.state == LoadClient::State::Refused) {
                    ++result.refused;
                } else if (c.state == LoadClient::State::Lost) {
                    ++result.lost;
                }
                if (playing) {
                    ++inRoom;
                    ++result.playing;
                    roomSent += c.sent;
                    roomDelivered += c.delivered;
                    latencies.insert(latencies.end(), c.latenciesMs.begin(), c.latenciesMs.end());
                }
            }
            sentTotal += roomSent;
            delivered += roomDelivered;
            // An event goes to everyone in the room but its sender: 100 events in a room of 5
            // should give 400 deliveries. A client alone adds 0.
            expected += static_cast<double>(roomSent) * std::max(inRoom - 1, 0);
            if (!room.newcomers && room.serverPort != 0) {
                result.roomsByPort[room.serverPort] += 1;
                result.deliveredByPort[room.serverPort] += roomDelivered;
            }
        }
    }
    result.ok = true;
    result.sentPerSecond = static_cast<double>(sentTotal) / options.seconds;
    result.deliveredPerSecond = static_cast<double>(delivered) / options.seconds;
    result.expectedPerSecond = expected / options.seconds;
    // Compared before subtracting, because the counts are unsigned: more deliveries than expected
    // give 0 instead of a huge number.
    result.missing = expected > static_cast<double>(delivered)
                         ? static_cast<std::uint64_t>(expected) - delivered
                         : 0;
    result.latency = Summarise(std::move(latencies));
    return result;
}

}  // namespace Load
