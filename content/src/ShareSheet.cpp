/*
 * Installs the handler that presents an invite link, either as a modal dialog or as a printed
 * line, and keeps the HUD's invite button in step with the room. A share request reaches
 * ShareDialog through the sheet it registers while enabled; the dialog locks the HUD, waits for a
 * button or key, then unlocks the HUD and reports a result code through the stored callback. That
 * callback doubles as the "open" flag, so the order in which it is stored and cleared matters. The
 * components that show and hide an object sit on other objects, so they keep running while their
 * target is inactive.
 */
#include "ShareSheet.h"

#include "MatchUi.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/Application.h"
#include "engine/Clipboard.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/links/ActivityView.h"
#include "gameplay/links/InviteLinkSharing.h"
#include "gameplay/links/InviteLinks.h"
#include "gameplay/manager/GameManager.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "ui/Canvas.h"
#include "ui/CanvasGroup.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/InputCapture.h"
#include "ui/UIRect.h"

namespace Content::ShareSheet {

namespace {

using Engine::UI::TextAlignment;
using GameKit::ActivityView;
using namespace Content::MatchUi;

class ShareDialog : public Engine::Component {
public:
    struct Parts {
        Engine::SceneObject* dialog;
        Engine::UI::Text* title;
        Engine::UI::Text* message;
        Engine::UI::Text* link;
        Engine::UI::Button* copy;
        Engine::UI::CanvasGroup* under;
    };

    explicit ShareDialog(const Parts& parts)
        : dialog_(parts.dialog),
          title_(parts.title),
          message_(parts.message),
          link_(parts.link),
          copy_(parts.copy),
          under_(parts.under) {}

    // The closing frame counts as held because the order of OnFrame calls between components is
    // not something a caller can rely on. Closed in frame 500, this still returns true for the
    // rest of frame 500 and false from frame 501 on.
    static bool HoldsKeys() {
        const ShareDialog* dialog = current_.get();
        return dialog != nullptr &&
               (dialog->complete_ || dialog->closedAtFrame_ == Engine::Time::frameCount());
    }

    void OnEnable() override {
        if (Engine::Application::IsHeadless()) {
            return;
        }
        current_ = Engine::Ref<ShareDialog>(this);
        const Engine::Ref<ShareDialog> self(this);
        // The registered function outlives this call, so it holds a checked reference instead of
        // this. With the dialog gone nobody could ever call complete, so it throws rather than
        // dropping the request silently.
        ActivityView::SetSheet(
            [self](const ActivityView::Content& content, std::function<void(int)> complete) {
                ShareDialog* dialog = self.get();
                if (dialog == nullptr) {
                    throw std::runtime_error("the share dialog is gone");
                }
                dialog->Open(content, std::move(complete));
            });
    }

    void OnDisable() override {
        // Only the dialog that registered last may clear the sheet. If another one has been
        // enabled since, current_ points to that one and its handler stays in place.
        if (current_.get() == this) {
            ActivityView::SetSheet({});
            current_ = {};
        }
    }

    void OnFrame() override {
        if (!complete_) {
            return;
        }
        if (Engine::Input::GetKeyDown(Engine::KeyCode::Escape) ||
            Engine::Input::GetKeyDown(Engine::KeyCode::JoystickButton1)) {
            Close(kClosed);
        }
    }

    void Copy() {
        if (!Engine::Clipboard::SetText(url_)) {
            Engine::Log::Warning("Share: the clipboard refused the link");
        }
        Close(kCopied);
    }

    void Close(int result) {
        // The callback is taken out and complete_ emptied before anything else, because the
        // callback runs last and may start another share. That Open then finds no pending request,
        // and nothing here overwrites its new callback afterwards. The explicit nullptr is needed
        // since a moved-from std::function has an unspecified value. A repeated Close finds an
        // empty callback and reports nothing twice.
        std::function<void(int)> complete = std::move(complete_);
        complete_ = nullptr;
        closedAtFrame_ = Engine::Time::frameCount();
        if (Engine::SceneObject* dialog = dialog_.get()) {
            dialog->SetActive(false);
        }
        if (Engine::UI::CanvasGroup* under = under_.get()) {
            under->SetInteractable(true);
        }
        // The default selection is requested after the dialog is hidden and the HUD unlocked, so
        // the choice is made among what can be used again.
        if (Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current()) {
            events->SelectDefault();
        }
        if (complete) {
            complete(result);
        }
    }

private:
    void Open(const ActivityView::Content& content, std::function<void(int)> complete) {
        // A second share closes the first (result 0) before it opens.
        if (complete_) {
            Close(kClosed);
        }
        url_ = content.url;
        if (Engine::UI::Text* title = title_.get()) {
            title->SetText(content.title);
        }
        if (Engine::UI::Text* message = message_.get()) {
            message->SetText(content.message);
        }
        if (Engine::UI::Text* link = link_.get()) {
            link->SetText(content.url);
        }
        // From here on the dialog counts as open: OnFrame listens for the closing keys and
        // HoldsKeys returns true.
        complete_ = std::move(complete);
        if (Engine::UI::CanvasGroup* under = under_.get()) {
            under->SetInteractable(false);
        }
        if (Engine::SceneObject* dialog = dialog_.get()) {
            dialog->SetActive(true);
        }
        // Focus goes to Copy after the dialog has been activated, so the button is already live
        // when it is selected. Without an event system the dialog still opens, just without a
        // focus.
        Engine::UI::Button* copy = copy_.get();
        Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
        if (copy != nullptr && events != nullptr) {
            events->SetSelectedObject(&copy->sceneObject());
        }
    }

    static inline Engine::Ref<ShareDialog> current_;
    Engine::Ref<Engine::SceneObject> dialog_;
    Engine::Ref<Engine::UI::Text> title_;
    Engine::Ref<Engine::UI::Text> message_;
    Engine::Ref<Engine::UI::Text> link_;
    Engine::Ref<Engine::UI::Button> copy_;
    Engine::Ref<Engine::UI::CanvasGroup> under_;
    std::string url_;
    std::function<void(int)> complete_;
    // Starts at -1, which no frame count equals, so a dialog that has never closed does not claim
    // the keys.
    std::int64_t closedAtFrame_ = -1;
};

// Shows the invite button while the room whose link was shared waits for its match.
class InviteButtonShown : public Engine::Component {
public:
    InviteButtonShown(Engine::SceneObject& button, std::function<bool()> waiting)
        : button_(&button), waiting_(std::move(waiting)) {}

    void OnFrame() override {
        Engine::SceneObject* button = button_.get();
        if (button == nullptr) {
            return;
        }
        // Offline mode is treated like having no client: room stays null and the button is hidden.
        const Net::Client* client = GameKit::NetworkClient::Current();
        const Net::Room* room = client != nullptr && !GameKit::NetworkManager::OfflineMode()
                                    ? client->currentRoom()
                                    : nullptr;
        // The shared link must belong to the room the client is in now; a URL left from an earlier
        // room fails the name comparison. An empty waiting_ also hides the button, and it is
        // tested before the call because calling an empty std::function throws.
        const bool show = room != nullptr && !InviteLinks::sharedURL().empty() &&
                          room->name() == InviteLinks::sharedRoom() && waiting_ && waiting_();
        if (button->activeSelf() != show) {
            button->SetActive(show);
        }
    }

private:
    Engine::Ref<Engine::SceneObject> button_;
    std::function<bool()> waiting_;
};

}  // namespace

void InstallHeadless() {
    ActivityView::SetSheet([](const ActivityView::Content& content, std::function<void(int)> done) {
        std::printf("invite: %s\n", content.url.c_str());
        // Flushed at once because stdout is usually buffered when it is piped, and a process
        // reading the link would otherwise wait for it.
        std::fflush(stdout);
        done(kCopied);
    });
}

void CreateDialog(Engine::World& world, Engine::Transform& hudRoot) {
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "ShareCanvas", 30);
    canvas.GetComponent<Engine::UI::Canvas>()->SetReferenceResolution({1280.f, 720.f});
    Engine::UI::CanvasGroup* under = hudRoot.sceneObject().GetComponent<Engine::UI::CanvasGroup>();
    // ShareDialog needs a group to lock, so one is added when the HUD root has none; an existing
    // one is reused.
    if (under == nullptr) {
        under = &hudRoot.sceneObject().AddComponent<Engine::UI::CanvasGroup>();
    }
    // Over the whole screen and hit by pointers: nothing under the dialog can be pressed.
    Engine::SceneObject& dialog =
        AddPanel(world, canvas.transform(), "Share", {0.f, 0.f}, {1.f, 1.f});
    auto* backdrop = dialog.GetComponent<Engine::UI::Image>();
    backdrop->SetColor({0.f, 0.f, 0.f, 0.55f});
    backdrop->SetRaycastTarget(true);
    dialog.AddComponent<Engine::UI::InputCapture>();
    Engine::SceneObject& panel =
        AddPanel(world, dialog.transform(), "Share_Panel", {0.18f, 0.28f}, {0.82f, 0.74f});
    panel.GetComponent<Engine::UI::Image>()->SetColor({0.03f, 0.04f, 0.08f, 0.95f});
    Engine::Transform& inside = panel.transform();
    auto& title = AddText(world, inside, "Share_Title", {0.04f, 0.76f}, {0.96f, 0.96f}, 36,
                          TextAlignment::MiddleCenter);
    title.SetFontStyle(Engine::UI::FontStyle::Bold);
    title.SetColor({1.f, 0.78f, 0.25f, 1.f});
    auto& message = AddText(world, inside, "Share_Message", {0.04f, 0.58f}, {0.96f, 0.74f}, 26,
                            TextAlignment::MiddleCenter);
    auto& link = AddText(world, inside, "Share_Link", {0.04f, 0.36f}, {0.96f, 0.56f}, 28,
                         TextAlignment::MiddleCenter);
    link.SetColor({0.6f, 0.85f, 1.f, 1.f});
    for (Engine::UI::Text* text : {&title, &message, &link}) {
        text->SetRaycastTarget(false);
    }
    auto& copy =
        AddButton(world, inside, "Share_Copy", {0.08f, 0.07f}, {0.48f, 0.27f}, "Button_Copy");
    copy.SetFirstSelection(true);
    auto& close =
        AddButton(world, inside, "Share_Close", {0.52f, 0.07f}, {0.92f, 0.27f}, "Button_Close");
    // The component sits beside the dialog panel, not on it. The panel is inactive between shares,
    // and the component has to stay enabled to keep the sheet registered.
    auto& controller = world.CreateObject("ShareSheet", &canvas.transform())
                           .AddComponent<ShareDialog>(
                               ShareDialog::Parts{&dialog, &title, &message, &link, &copy, under});
    const Engine::Ref<ShareDialog> self(&controller);
    copy.onClick().Add([self] {
        if (ShareDialog* dialog = self.get()) {
            dialog->Copy();
        }
    });
    close.onClick().Add([self] {
        if (ShareDialog* dialog = self.get()) {
            dialog->Close(kClosed);
        }
    });
    dialog.SetActive(false);
}

void AddInviteButton(Engine::World& world, Engine::Transform& hudRoot,
                     std::function<bool()> waiting) {
    auto& button =
        AddButton(world, hudRoot, "Room_Invite", {0.02f, 0.14f}, {0.24f, 0.21f}, "Button_Invite");
    button.onClick().Add([&world] {
        // The classic match shares through its own link part; a game manager carries its own.
        if (InviteLinkSharing* sharing = world.FindObjectOfType<InviteLinkSharing>()) {
            sharing->links().ShareAgain();
        } else if (auto* manager =
                       dynamic_cast<GameManager*>(GameKit::GameplayManager::InstanceDoNotFind());
                   manager != nullptr && !InviteLinks::sharedURL().empty()) {
            manager->ShareURL(InviteLinks::sharedURL());
        }
    });
    // A separate object, since a component on the button itself would stop with it the first time
    // the button is hidden and could not show it again.
    world.CreateObject("Room_Invite shown", &hudRoot)
        .AddComponent<InviteButtonShown>(button.sceneObject(), std::move(waiting));
    button.sceneObject().SetActive(false);
}

bool HoldsKeys() {
    return ShareDialog::HoldsKeys();
}

}  // namespace Content::ShareSheet
