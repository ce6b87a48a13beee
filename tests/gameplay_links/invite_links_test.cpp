/*
 * Drives invite links through a test world, from a created link to the share sheet and from an
 * opened address to the room it joins. DynamicLinksHandler talks to a LinkService and raises link
 * events, InviteLinks turns them into joins or errors, and ActivityView hands content to a fake
 * sheet. These classes keep static state, so the fixture resets it around each test. HTTP answers
 * arrive from other threads and are picked up while the world steps, so tests that wait for one
 * use StepUntil, while synchronous results are checked right after the call.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LinkService.h"
#include "engine/Component.h"
#include "gameplay/links/ActivateOnlineInviteSent.h"
#include "gameplay/links/ActivityView.h"
#include "gameplay/links/DynamicLinksHandler.h"
#include "gameplay/links/InviteLinkUrls.h"
#include "gameplay/links/InviteLinks.h"
#include "services/RemoteConfigService.h"
#include "testing/WorldFixture.h"

namespace LinksTesting {

// The component that carries the link part in these tests.
class LinkOwner : public Engine::Component {
public:
    // The part is given its component, whose type name begins the log lines the tests look for.
    InviteLinks links{*this};
    // Tests that invoke DynamicLinksHandler::onDynamicLink rely on this subscription; they do not
    // hand the link to the part themselves.
    void OnCreate() override { links.Subscribe(); }
};

namespace {

using Engine::LogType;
using GameKit::ActivityView;
using GameKit::DynamicLinksHandler;

// Gives each test a clean set of statics, a sheet that records instead of showing, and a
// subscribed LinkOwner.
class InviteLinksTest : public Testing::WorldTest {
protected:
    InviteLinksTest() {
        InviteLinks::ResetStatics();
        ActivityView::ResetStatics();
        // The completion is kept and not called, so a test can look at the state between sharing
        // and the user's answer.
        ActivityView::SetSheet(
            [this](const ActivityView::Content& content, std::function<void(int)> complete) {
                shared.push_back(content);
                completeShare = std::move(complete);
            });
        // Refused links are reported here as well, with an empty room.
        handledToken = InviteLinks::onDynamicLinkHandled.Add(
            [this](const std::string& url, const std::string& room) {
                handled.emplace_back(url, room);
            });
        owner = &world.CreateObject("Owner").AddComponent<LinkOwner>();
    }
    ~InviteLinksTest() override {
        // The listener and the sheet both capture this fixture, so they are taken out while it
        // still exists.
        InviteLinks::onDynamicLinkHandled.Remove(handledToken);
        ActivityView::SetSheet({});
        // The world goes before the last reset, so whatever its components leave in the statics
        // while being destroyed is cleared too.
        worldPtr_.reset();
        InviteLinks::ResetStatics();
    }

    // Adds a handler to the world. Without a port the service stays unset, and CreateShortLink
    // then answers at once with no link. The default domain is the one written out in the expected
    // links of these tests.
    DynamicLinksHandler& Handler(std::optional<int> servicePort = std::nullopt,
                                 std::string domain = "http://127.0.0.1:5056") {
        auto& handler = world.CreateObject("Links").AddComponent<DynamicLinksHandler>();
        DynamicLinksHandler::Settings settings;
        settings.domain = std::move(domain);
        if (servicePort) {
            Services::HttpUrl url;
            url.host = "127.0.0.1";
            url.port = static_cast<std::uint16_t>(*servicePort);
            settings.service = url;
        }
        // Shorter than the 2.5 seconds that StepUntil waits at the least (500 rounds of 5 ms), so
        // a request that times out can still be answered within that wait.
        settings.timeoutMs = 2000;
        handler.SetSettings(settings);
        return handler;
    }

    // Frames until `done` holds, real time passing between them (answers come from threads).
    bool StepUntil(const std::function<bool()>& done) {
        // The condition is asked before the first frame, so one that already holds costs no step.
        // It is asked again at the end, so it must bear repeated calls.
        for (int i = 0; i < 500 && !done(); ++i) {
            world.Step(0.02f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    std::string Prefix() const { return InviteLinks::dynamicLinkPrefix(); }

    LinkOwner* owner = nullptr;
    std::vector<ActivityView::Content> shared;
    std::function<void(int)> completeShare;
    std::vector<std::pair<std::string, std::string>> handled;
    std::uint64_t handledToken = 0;
};

// Every form a link may take, with what the game does with it: a join of the room or the
// exact error line.
TEST_F(InviteLinksTest, LinksStartAJoinOrAreRefusedWithTheirError) {
    Handler();
    InviteLinks& links = owner->links;
    // Counts as the first level having loaded, so each link below is dealt with inside its own
    // OnDynamicLink call.
    links.DynamicLinkInitialize();
    const std::string prefix = Prefix();
    ASSERT_EQ(prefix, "http://127.0.0.1:5056/volteka/link/");
    struct Case {
        std::string url;
        std::string room;   // joined, or empty
        std::string error;  // after "OnDynamicLink: URL=[url], "
    };
    // The third part may be anything that is not empty. "play" has all its parts but is no known
    // command, so it ends in "failed", and the bare prefix counts as an invalid prefix, not as
    // three missing parts. The name of 65 letters is too long. The literal with \x01 is split
    // because a hex escape takes every hex digit that follows, and "\x01B" would be the single
    // character 0x1B.
    const std::vector<Case> cases = {
        {prefix + "join/ABC/end", "ABC", ""},
        {prefix + "join/ABC/x", "ABC", ""},
        {prefix + "join/tJxWWfA_JRSEXRVjQ6Ea-A/end", "tJxWWfA_JRSEXRVjQ6Ea-A", ""},
        {prefix + "join//end", "", "errors: invalid roomName"},
        {prefix + "join", "", "errors: invalid roomNameinvalid end"},
        {prefix + "/ABC/end", "", "errors: invalid command"},
        {prefix + "play/ABC/end", "", "failed"},
        {prefix, "", "invalid prefix"},
        {"http://127.0.0.1:9999/volteka/link/join/ABC/end", "", "invalid prefix"},
        {"https://elsewhere.example/volteka/link/join/ABC/end", "", "invalid prefix"},
        // Names the service could never have given are not sent anywhere.
        {prefix + "join/" + std::string(65, 'A') + "/end", "", "errors: invalid roomName"},
        {prefix + "join/A\x01"
                  "B/end",
         "", "errors: invalid roomName"},
        {prefix + "join/\xff\xfe/end", "", "errors: invalid roomName"},
    };
    for (const Case& c : cases) {
        // Emptied for each address, so a line or event from an earlier case cannot satisfy this
        // one.
        log().Clear();
        handled.clear();
        owner->links.OnDynamicLink(c.url);
        ASSERT_EQ(handled.size(), 1u) << c.url;
        EXPECT_EQ(handled[0].second, c.room) << c.url;
        if (c.room.empty()) {
            // The address is logged in its escaped form, so the expected line has to go through
            // ForLog too; the cases with control or invalid bytes would not match otherwise.
            const std::string line = "LinksTesting::LinkOwner: OnDynamicLink: URL=[" +
                                     GameKit::InviteLinkUrls::ForLog(c.url) + "], " + c.error;
            EXPECT_TRUE(log().Contains(LogType::Error, line)) << line;
            EXPECT_FALSE(log().ContainsSubstring(LogType::Info, "PlayOnlineJoin")) << c.url;
        } else {
            EXPECT_TRUE(log().Contains(LogType::Info,
                                       "LinksTesting::LinkOwner: OnDynamicLink: "
                                       "PlayOnlineJoin: " +
                                           c.room))
                << c.url;
        }
    }
    // A control character from a link never reaches a log line as it is.
    for (const auto& entry : log().Entries()) {
        EXPECT_EQ(entry.line.find('\x01'), std::string::npos);
    }
    handled.clear();
    // An empty address is dropped without an event, unlike a refused one, which is still reported.
    owner->links.OnDynamicLink("");
    EXPECT_TRUE(handled.empty());
}

// Links that come before the first level are kept (the last one only) and acted on one frame
// after it has loaded.
TEST_F(InviteLinksTest, APendingLinkWaitsForTheFirstLevelAndOneFrame) {
    Handler();
    // The second link replaces the first in the single pending place, so FIRST is never joined.
    DynamicLinksHandler::onDynamicLink.Invoke(Prefix() + "join/FIRST/end");
    DynamicLinksHandler::onDynamicLink.Invoke(Prefix() + "join/SECOND/end");
    world.Step(0.02f);
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(InviteLinks::dynamicLinkPendingURL(), Prefix() + "join/SECOND/end");

    // Makes the links ready but leaves the pending one for the next frame, so nothing has been
    // handled right after the call.
    owner->links.DynamicLinkInitialize();
    EXPECT_TRUE(InviteLinks::dynamicLinkReady());
    EXPECT_TRUE(handled.empty());
    world.Step(0.02f);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].second, "SECOND");
    // The pending address is cleared once used, so a later frame cannot join the same room again.
    EXPECT_TRUE(InviteLinks::dynamicLinkPendingURL().empty());
    // Only the first level counts.
    owner->links.DynamicLinkInitialize();
    world.Step(0.02f);
    EXPECT_EQ(handled.size(), 1u);
    // From now on a link is acted on at once.
    DynamicLinksHandler::onDynamicLink.Invoke(Prefix() + "join/THIRD/end");
    // No frame lies between the event and this check: the link was handled inside Invoke.
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[1].second, "THIRD");
}

// Without a link service there is no link to share: no sheet, and the private room is left for
// an offline one a frame later.
TEST_F(InviteLinksTest, WithoutALinkServiceNothingIsSharedAndTheGameRebootsAFrameLater) {
    Handler();
    // No service is set, so the failure comes back within this call and its error line can be
    // checked without stepping.
    owner->links.ShareDynamicLink(InviteLinks::command_join, "ROOM");
    EXPECT_TRUE(log().Contains(LogType::Error,
                               "GameKit::DynamicLinksHandler: CreateShortLink: not initialized"));
    // No network manager here: the reboot's request shows as its error line.
    const std::string reboot = "NetworkManager::Reboot: no instance";
    // Checked before and after a single step, which pins the reboot to the next frame.
    EXPECT_FALSE(log().Contains(LogType::Error, reboot));
    world.Step(0.02f);
    EXPECT_TRUE(log().Contains(LogType::Error, reboot));
    EXPECT_TRUE(shared.empty());
    // An empty address is turned away before the sheet is reached.
    owner->links.ShareURL("");
    EXPECT_TRUE(log().Contains(LogType::Error, "LinksTesting::LinkOwner: ShareURL: null URL"));
    EXPECT_TRUE(shared.empty());
}

TEST_F(InviteLinksTest, CreateShortLinkAnswersOnceEvenWhenItCannot) {
    DynamicLinksHandler& handler = Handler();
    // With no callback there is nobody to answer, so the call only logs the error.
    handler.CreateShortLink("x", nullptr);
    EXPECT_TRUE(
        log().Contains(LogType::Error, "GameKit::DynamicLinksHandler: CreateShortLink: null"));
    int calls = 0;
    // The answer comes before CreateShortLink returns, so the count can be checked without a
    // frame.
    handler.CreateShortLink("x", [&calls](std::optional<std::string> link) {
        ++calls;
        EXPECT_FALSE(link.has_value());
    });
    EXPECT_EQ(calls, 1);
}

// The short link of a new room goes to the share sheet with the invite's texts; its answer is
// logged and shows "Invite sent".
TEST_F(InviteLinksTest, AShortLinkIsSharedAndItsAnswerShowsTheInviteAsSent) {
    LinkService service(
        [](const httplib::Request& req, httplib::Response& res) {
            // Parsing without exceptions gives a discarded value for bad text; is_object is then
            // false and the request gets 400.
            const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
            res.status = body.is_object() && body.contains("link") ? 201 : 400;
            res.set_content(
                R"({"shortLink":"http://127.0.0.1:5056/l/Ab12Cd34Ef56","code":"Ab12Cd34Ef56"})",
                "application/json");
        },
        Answer(404, "{}"));
    Handler(service.port());
    Engine::SceneObject& label = world.CreateObject("InviteSent");
    auto& inviteSent = world.CreateObject("Activator").AddComponent<ActivateOnlineInviteSent>();
    inviteSent.SetRoot(&label);
    // Called by hand once the root is set, so that the label starts out hidden.
    inviteSent.OnEnable();
    EXPECT_FALSE(label.activeSelf());

    owner->links.ShareDynamicLink(InviteLinks::command_join, "ROOM");
    // The request is answered on another thread, so frames have to pass before the sheet gets its
    // content.
    ASSERT_TRUE(StepUntil([&] { return !shared.empty(); }));
    // The service is sent the long link and nothing else; the sheet below gets the short one.
    EXPECT_EQ(nlohmann::json::parse(service.lastBody()),
              (nlohmann::json{{"link", "http://127.0.0.1:5056/volteka/link/join/ROOM/end"}}));
    const ActivityView::Content& content = shared[0];
    EXPECT_EQ(content.title, "Play Volteka online!");
    EXPECT_EQ(content.subject, content.title);
    EXPECT_EQ(content.url, "http://127.0.0.1:5056/l/Ab12Cd34Ef56");
    // Title, message and address are joined by single newlines.
    EXPECT_EQ(content.text,
              "Play Volteka online!\nFollow this link to join me online now:\n"
              "http://127.0.0.1:5056/l/Ab12Cd34Ef56");
    ASSERT_TRUE(completeShare);
    // Opening the sheet is not enough: the label waits for the completion.
    EXPECT_FALSE(label.activeSelf());
    // The handle in the log is 1 because the fixture's reset starts the numbering again and this
    // is the first share.
    completeShare(1);
    EXPECT_TRUE(log().Contains(LogType::Info, "ActivityView::OnCompletion: handle=1 ,value=1"));
    EXPECT_TRUE(label.activeSelf());
    EXPECT_TRUE(inviteSent.active());
}

// Whatever the service answers that is not a short link of ours, nothing is shared and the
// private room is left.
TEST_F(InviteLinksTest, AnswersThatAreNoShortLinkShareNothing) {
    struct Case {
        int status;
        std::string body;
        std::string why;
    };
    // The first two fail by status, with the service's error text in brackets if it sent one. The
    // next three have status 201 but no usable http address in shortLink. The last is ten bytes
    // over the size limit. The script case uses the j delimiter because its text contains a
    // bracket followed by a quote, which would end a plain raw string.
    const std::vector<Case> cases = {
        {400, R"({"error":"foreign prefix"})", "HTTP status 400 (foreign prefix)"},
        {429, "{}", "HTTP status 429"},
        {201, R"j({"shortLink":"javascript:alert(1)"})j", "the answer holds no short link"},
        {201, R"({"shortLink":17})", "the answer holds no short link"},
        {201, "not json", "the answer holds no short link"},
        {201, std::string(DynamicLinksHandler::kMaxAnswerBytes + 10, 'x'), "larger than"},
    };
    for (const Case& c : cases) {
        // Each case has its own server and port, so its handler has to be made anew as well.
        LinkService service(Answer(c.status, c.body), Answer(404, "{}"));
        DynamicLinksHandler& handler = Handler(service.port());
        // Cleared after the handler is set up, so only lines from the request itself are searched.
        log().Clear();
        std::vector<std::optional<std::string>> answers;
        handler.CreateShortLink(
            Prefix() + "join/R/end",
            [&answers](std::optional<std::string> link) { answers.push_back(std::move(link)); });
        ASSERT_TRUE(StepUntil([&] { return !answers.empty(); })) << c.body;
        // One more frame gives a second answer the chance to show before the count is checked.
        world.Step(0.02f);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].has_value()) << c.body;
        EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "CreateShortLink: failed: ")) << c.body;
        EXPECT_TRUE(log().ContainsSubstring(LogType::Error, c.why)) << c.why;
        // The handler is destroyed and given a frame to go, before its service ends and the next
        // case adds another handler.
        Engine::Destroy(&handler.sceneObject());
        world.Step(0.02f);
    }
}

// Short links are resolved by the service they came from when it is ours; the link they stand
// for is what the game acts on. Other hosts are never asked.
TEST_F(InviteLinksTest, OpenedAddressesReachTheGameAsTheirLongLink) {
    // The link depends on the service's port, which is known only once the service runs. The
    // lambda therefore holds a reference, and the value is filled in before the first request.
    std::string longLink;
    LinkService service(
        Answer(201, "{}"), [&longLink](const httplib::Request& req, httplib::Response& res) {
            // The first group of the route's pattern is the code at the end of the path.
            if (req.matches[1] == "Good1") {
                res.status = 200;
                res.set_content(nlohmann::json{{"link", longLink}}.dump(), "application/json");
            } else {
                res.status = 404;
                res.set_content(R"({"error":"unknown"})", "application/json");
            }
        });
    // The service's own origin serves as the link domain, so short links under it count as ours.
    DynamicLinksHandler& handler = Handler(service.port(), service.Origin());
    owner->links.DynamicLinkInitialize();
    longLink = Prefix() + "join/ROOM1/end";
    std::vector<std::string> failures;
    const auto failed = DynamicLinksHandler::onOpenURLFailed.Add(
        [&failures](const std::string&, const std::string& why) { failures.push_back(why); });

    // The code Good1 goes to GET /links/Good1, the answer holds the long link, and that is raised
    // as if it had been opened directly.
    handler.OpenURL(service.Origin() + "/l/Good1");
    ASSERT_TRUE(StepUntil([&] { return !handled.empty(); }));
    EXPECT_EQ(handled.back(), std::make_pair(longLink, std::string("ROOM1")));

    // An app address already carries the long link, so it is handled inside the call and the
    // service is not asked.
    handler.OpenURL("volteka://open?link=" +
                    GameKit::InviteLinkUrls::PercentEncode(Prefix() + "join/ROOM2/end"));
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled.back().second, "ROOM2");

    // A 404 ends in onOpenURLFailed and never reaches the game, so the handled count stays at 2.
    // The two lookups are Good1 and Gone1.
    handler.OpenURL(service.Origin() + "/l/Gone1");
    ASSERT_TRUE(StepUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.back(), "unknown or expired link");
    EXPECT_EQ(handled.size(), 2u);
    EXPECT_EQ(service.resolves, 2);

    // Not ours: refused as not a link, and that host is not asked.
    log().Clear();
    // The code is one the service knows; only the port differs, so the refusal rests on the origin
    // alone.
    const std::string foreign = "http://127.0.0.1:1/l/Good1";
    handler.OpenURL(foreign);
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled.back().second, "");
    EXPECT_TRUE(log().Contains(LogType::Error, "LinksTesting::LinkOwner: OnDynamicLink: URL=[" +
                                                   foreign + "], invalid prefix"));
    // The escape lacks its second digit, so the address is passed on whole: first a warning about
    // the encoding, then the refusal for its prefix.
    const std::string badEncoding = "volteka://open?link=%E";
    handler.OpenURL(badEncoding);
    ASSERT_EQ(handled.size(), 4u);
    EXPECT_TRUE(log().Contains(LogType::Error, "LinksTesting::LinkOwner: OnDynamicLink: URL=[" +
                                                   badEncoding + "], invalid prefix"));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Warning, "bad percent-encoding"));
    world.Step(0.02f);
    EXPECT_EQ(service.resolves, 2);
    // The listener holds a reference to the local list of failures, so it must go before the test
    // returns.
    DynamicLinksHandler::onOpenURLFailed.Remove(failed);
}

TEST_F(InviteLinksTest, TheRemoteConfigurationMovesTheLinkDomain) {
    Testing::TempDir dir;
    const std::filesystem::path cache = dir.path() / "remote.json";
    auto& config = Services::RemoteConfigService::Install(world);
    // With fetching off, the cache file is the only source of values.
    config.SetFetchEnabled(false);
    { std::ofstream(cache) << R"({"DynamicLinkDomain": "https://play.example.org/"})"; }
    // The block above closes the stream first, so the file is fully written before it is read.
    config.SetCacheFile(cache);
    // The configured domain wins over the one in the handler's settings, and its closing slash is
    // not doubled in the prefix.
    DynamicLinksHandler& handler = Handler();
    EXPECT_EQ(handler.linkPrefix(), "https://play.example.org/volteka/link/");
    EXPECT_EQ(owner->links.CreateDynamicLink("join", "R"),
              "https://play.example.org/volteka/link/join/R/end");

    Testing::TempDir other;
    { std::ofstream(other.path() / "remote.json") << R"({"DynamicLinkDomain": "not a domain"})"; }
    log().Clear();
    config.SetCacheFile(other.path() / "remote.json");
    // Setting the same settings again makes the handler look at the configuration once more; a
    // value that is no domain is only warned about.
    handler.SetSettings(handler.settings());
    EXPECT_TRUE(log().ContainsSubstring(LogType::Warning, "DynamicLinkDomain"));
}

TEST(ActivityViewTest, SharingBuildsTheTextAndSurvivesASheetThatCannotOpen) {
    Engine::ScopedLogCapture capture;
    ActivityView::ResetStatics();
    std::vector<std::string> texts;
    ActivityView::SetSheet([&texts](const ActivityView::Content& content,
                                    std::function<void(int)>) { texts.push_back(content.text); });
    // Handles count up from 1 after the reset. Each share takes one, even when the sheet throws or
    // there is none, so the last call below gives 5.
    EXPECT_EQ(ActivityView::Share("T", "", ""), 1);
    EXPECT_EQ(ActivityView::Share("T", "M", ""), 2);
    EXPECT_EQ(ActivityView::Share("T", "", "U"), 3);
    // Empty parts are left out together with their newline, so no blank lines appear.
    EXPECT_EQ(texts, (std::vector<std::string>{"T", "T\nM", "T\nU"}));

    ActivityView::SetSheet([](const ActivityView::Content&, std::function<void(int)>) {
        throw std::runtime_error("no display");
    });
    // The exception is caught and logged inside Share, and the caller still gets its handle.
    EXPECT_EQ(ActivityView::Share("T", "M", "U"), 4);
    EXPECT_TRUE(capture.sink().ContainsSubstring(LogType::Error, "no display"));
    ActivityView::SetSheet({});
    EXPECT_EQ(ActivityView::Share("T", "M", "U"), 5);
    EXPECT_TRUE(capture.sink().Contains(LogType::Error, "ActivityView::Share: no share sheet"));

    std::vector<std::pair<int, int>> completions;
    const auto token = ActivityView::onActivityViewCompletion.Add(
        [&completions](int handle, int value) { completions.emplace_back(handle, value); });
    // Only five handles were given out; 7 and the negative value still reach the log and the
    // listeners unchanged.
    ActivityView::OnCompletion(7, -3);
    EXPECT_TRUE(
        capture.sink().Contains(LogType::Info, "ActivityView::OnCompletion: handle=7 ,value=-3"));
    EXPECT_EQ(completions, (std::vector<std::pair<int, int>>{{7, -3}}));
    ActivityView::onActivityViewCompletion.Remove(token);
    ActivityView::ResetStatics();
}

}  // namespace
}  // namespace LinksTesting
