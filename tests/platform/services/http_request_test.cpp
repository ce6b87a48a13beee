#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ConfigServer.h"
#include "engine/World.h"
#include "services/HttpRequest.h"
#include "testing/WorldFixture.h"

namespace {

class HttpRequestsTest : public Testing::WorldTest {};

// Answers reach game code only at the start of a frame, on the main thread; past the bound on
// requests under way a request is refused, and that answer too comes with a frame.
TEST_F(HttpRequestsTest, AnswersComeWithAFrameAndRequestsAreBounded) {
    Testing::ConfigServer server([](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        res.set_content(R"({"a":1})", "application/json");
    });
    auto& requests = Services::HttpRequests::Of(world);
    std::string error;
    const auto url = Services::HttpUrl::Parse(server.Url(), error);
    ASSERT_TRUE(url) << error;
    const std::thread::id main = std::this_thread::get_id();
    std::vector<Services::HttpResponse> answers;
    for (std::size_t i = 0; i <= Services::HttpRequests::kMaxInFlight; ++i) {
        Services::HttpRequest request;
        request.url = *url;
        requests.Send(request, [&answers, main](const Services::HttpResponse& response) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            answers.push_back(response);
        });
    }
    EXPECT_EQ(requests.inFlight(), Services::HttpRequests::kMaxInFlight);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(answers.empty());
    world.Step(0.02f);
    ASSERT_GE(answers.size(), 1u);
    EXPECT_EQ(answers[0].error, "too many requests under way");
    for (int i = 0; i < 300 && answers.size() <= Services::HttpRequests::kMaxInFlight; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        world.Step(0.02f);
    }
    ASSERT_EQ(answers.size(), Services::HttpRequests::kMaxInFlight + 1);
    for (std::size_t i = 1; i < answers.size(); ++i) {
        EXPECT_TRUE(answers[i].answered()) << answers[i].error;
        EXPECT_EQ(answers[i].status, 200);
        EXPECT_EQ(answers[i].body, R"({"a":1})");
    }
    EXPECT_EQ(requests.inFlight(), 0u);
}

TEST(HttpRequestTest, AnAnswerOverItsBoundIsRefusedWhole) {
    Testing::ConfigServer server(Testing::Serve(200, std::string(5000, 'x')));
    std::string error;
    Services::HttpRequest request;
    request.url = *Services::HttpUrl::Parse(server.Url(), error);
    request.maxResponseBytes = 4096;
    const Services::HttpResponse response = Services::PerformHttpRequest(request);
    EXPECT_FALSE(response.answered());
    EXPECT_EQ(response.error, "the answer is larger than 4096 bytes");
    EXPECT_TRUE(response.body.empty());
}

}  // namespace
