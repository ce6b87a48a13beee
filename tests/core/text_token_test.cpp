/*
 * Checks how a TextFormatter builds a label from its designed text and token values, and when it
 * builds it again. A designed text with "{0}" is used as a format, and otherwise the values are
 * joined with spaces. The Formatter helper prepares the object while it is inactive and then
 * activates it; the first build comes with the next frame. After that, FakeToken::Set raises the
 * change events that make the formatter rebuild at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/TextFormatter.h"
#include "core/TextToken.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::Ref;
using GameKit::TextFormatter;
using GameKit::TextLabel;
using GameKit::TextToken;

class FakeToken : public TextToken {
public:
    std::string current;
    std::string value() const override { return current; }
    // Stores the text before notifying, since listeners read value() during the call. Writing to
    // current directly changes the value without telling anyone, which Token uses for initial
    // values.
    void Set(std::string text) {
        current = std::move(text);
        InvokeOnChange();
    }
};

class TextTokenTest : public Testing::WorldTest {
protected:
    FakeToken& Token(std::string text) {
        auto& token = world.CreateObject("Token").AddComponent<FakeToken>();
        token.current = std::move(text);
        return token;
    }

    // A label with its designed text and a formatter set up as a scene builder would: fields
    // first, then the handlers run.
    TextFormatter& Formatter(std::string designed, std::vector<Ref<TextToken>> tokens) {
        auto& object = world.CreateObject("Label");
        object.SetActive(false);
        // Points to the label of the latest Formatter call, so shown() must not be used before the
        // first one and ignores earlier labels.
        label = &object.AddComponent<TextLabel>(std::move(designed));
        auto& formatter = object.AddComponent<TextFormatter>();
        formatter.SetTextLabel(*label);
        formatter.SetTokens(std::move(tokens));
        object.SetActive(true);
        return formatter;
    }

    const std::string& shown() const { return label->text(); }

    TextLabel* label = nullptr;
};

TEST_F(TextTokenTest, InvokeOnChangeNotifiesInOrderWithTheTokenAndItsValue) {
    FakeToken& token = Token("");
    std::vector<std::string> calls;
    token.onChange.Add([&] { calls.push_back("change"); });
    token.onChangeSource.Add([&](TextToken& source) {
        calls.push_back(&source == &token ? "source:self" : "source:other");
    });
    token.onChangeValue.Add([&](const std::string& text) { calls.push_back("value:" + text); });

    token.Set("7");
    EXPECT_EQ(calls, (std::vector<std::string>{"change", "source:self", "value:7"}));

    // With nobody listening it is a no-op.
    FakeToken& quiet = Token("");
    quiet.Set("x");
    EXPECT_EQ(quiet.SafeValue(), "x");
}

TEST_F(TextTokenTest, LabelIsBuiltFromTheTokens) {
    struct Case {
        const char* designed;
        std::vector<std::string> values;
        const char* expected;
    };
    // In "{0} and {2}" with one token, index 2 has no value and stays as written. Placeholders are
    // filled in one pass: "{0}-{1}" with the values "{1}" and "x" gives "{1}-x", where replacing
    // one index after another would give "x-x".
    const std::vector<Case> cases = {
        {"Players: {0}/{1}", {"3", "16"}, "Players: 3/16"},
        {"Round", {"2", "of 5"}, "2 of 5"},
        {"{0} {0}", {"A"}, "A A"},
        {"{1} before {0}", {"a", "b"}, "b before a"},
        {"{0}: {1}", {"", "x"}, "(null): x"},
        {"Round", {"2", ""}, "2 (null)"},
        {"", {"solo"}, "solo"},
        {"Players {1}", {"a", "b"}, "a b"},  // no "{0}": join mode
        {"{0} and {2}", {"a"}, "a and {2}"},
        {"{0}", {"a", "b"}, "a"},
        {"{01} {0} {x} {", {"a"}, "{01} a {x} {"},
        // Values are shown as they are, even when they look like placeholders.
        {"{0}-{1}", {"{1}", "x"}, "{1}-x"},
        {"{0}", {"{0}"}, "{0}"},
    };
    for (const auto& c : cases) {
        std::vector<Ref<TextToken>> tokens;
        for (const auto& v : c.values) {
            tokens.emplace_back(&Token(v));
        }
        Formatter(c.designed, std::move(tokens));
        // Activating the object does not touch the label yet; the text changes in the frame that
        // follows.
        EXPECT_EQ(shown(), c.designed) << "rebuilt before it started";
        Frames(1);
        EXPECT_EQ(shown(), c.expected) << c.designed;
    }
}

TEST_F(TextTokenTest, LabelFollowsTokenChangesWhileEnabled) {
    FakeToken& players = Token("3");
    FakeToken& max = Token("16");
    TextFormatter& formatter = Formatter("Players: {0}/{1}", {&players, &max});
    Frames(1);

    players.Set("4");
    EXPECT_EQ(shown(), "Players: 4/16");

    formatter.SetEnabled(false);
    // Disabling drops the connection, so the two changes below pass unnoticed.
    EXPECT_EQ(players.onChange.Count(), 0u);
    players.Set("5");
    max.Set("8");
    EXPECT_EQ(shown(), "Players: 4/16");

    formatter.SetEnabled(true);
    // Enabling rebuilds at once from the current values, without waiting for a frame, and so picks
    // up both missed changes.
    EXPECT_EQ(shown(), "Players: 5/8");
    // Exactly one connection: reconnecting must not pile up handlers.
    EXPECT_EQ(players.onChange.Count(), 1u);
    players.Set("6");
    EXPECT_EQ(shown(), "Players: 6/8");
}

TEST_F(TextTokenTest, FormatIsReadOnceWhenTheFormatterWakes) {
    FakeToken& count = Token("1");
    Formatter("Cars: {0}", {&count});
    Frames(1);
    // The format was stored earlier, so this text is simply overwritten. Were it read again, it
    // has no "{0}", and join mode would show "2" instead of "Cars: 2".
    label->SetText("written by other code");
    count.Set("2");
    EXPECT_EQ(shown(), "Cars: 2");
}

TEST_F(TextTokenTest, MissingTokenLeavesTheLabelAsItIs) {
    FakeToken& first = Token("1");
    FakeToken& second = Token("2");
    Formatter("{0}/{1}", {&first, &second});
    Frames(1);
    ASSERT_EQ(shown(), "1/2");

    world.DestroyImmediate(second.sceneObject());
    // The change reaches the formatter, but with one token gone it keeps the whole old text rather
    // than showing a half-filled one.
    first.Set("9");
    EXPECT_EQ(shown(), "1/2");

    // An unassigned token never lets the label be built.
    FakeToken& only = Token("x");
    Formatter("{0} {1}", {&only, nullptr});
    Frames(1);
    only.Set("y");
    EXPECT_EQ(shown(), "{0} {1}");
}

TEST_F(TextTokenTest, TokensGiveUpADestroyedFormatter) {
    FakeToken& token = Token("a");
    TextFormatter& formatter = Formatter("{0}", {&token});
    Frames(1);
    // Proves the connection existed, so that the zero below means it was removed.
    ASSERT_EQ(token.onChange.Count(), 1u);
    world.DestroyImmediate(formatter.sceneObject());
    EXPECT_EQ(token.onChange.Count(), 0u);
    token.Set("b");  // must not reach the dead formatter
}

TEST_F(TextTokenTest, NewTokensAfterStartAreFollowed) {
    FakeToken& before = Token("old");
    FakeToken& after = Token("new");
    TextFormatter& formatter = Formatter("[{0}]", {&before});
    Frames(1);
    // After the start, SetTokens moves the connections and rebuilds within the call; no frame runs
    // before the check.
    formatter.SetTokens({&after});
    EXPECT_EQ(shown(), "[new]");
    EXPECT_EQ(before.onChange.Count(), 0u);
    before.Set("ignored");
    after.Set("newer");
    EXPECT_EQ(shown(), "[newer]");
}

}  // namespace
