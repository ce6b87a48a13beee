#pragma once

#include <concepts>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "config/RemoteValue.h"
#include "core/Singleton.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "services/RemoteConfigService.h"

namespace GameKit {

// The values a numeric setting accepts, both ends included.
template <class T>
struct RemoteRange {
    T min = std::numeric_limits<T>::lowest();
    T max = std::numeric_limits<T>::max();
};

template <class T>
constexpr bool kRemoteNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// One public field of a settings record, by the name the remote configuration knows it under.
template <class Owner, class T>
struct RemoteSettingField {
    std::string_view name;
    T Owner::*member;
    std::conditional_t<kRemoteNumber<T>, RemoteRange<T>, std::monostate> range{};
};

template <class Owner, class T>
constexpr RemoteSettingField<Owner, T> RemoteField(std::string_view name, T Owner::*member) {
    return {name, member};
}

// A number that a remote value may set only within `min`..`max`.
template <class Owner, class T>
requires kRemoteNumber<T>
constexpr RemoteSettingField<Owner, T> RemoteField(std::string_view name, T Owner::*member,
                                                   std::type_identity_t<T> min,
                                                   std::type_identity_t<T> max) {
    return {name, member, RemoteRange<T>{min, max}};
}

// A settings record lists its fields in declaration order: static constexpr auto Fields().
template <class S>
concept RemoteSettingsRecord = requires {
    S::Fields();
};

// Attributes records may describe themselves as name-value pairs; empty ones send nothing.
template <class A>
Services::ConfigAttributes ToConfigAttributes(const A& attributes) {
    if constexpr (requires { attributes.ToAttributes(); }) {
        return attributes.ToAttributes();
    } else {
        return {};
    }
}

// Owns a settings record whose fields are looked up by name in the service's configuration: once
// at set-up (with whatever the service already holds, typically a cached copy or nothing) and
// again whenever a fresh remote configuration arrives. Persistent. The live settings are the
// authored object itself, so remote values overwrite it in memory.
template <class UserAttributesType, class AppAttributesType, RemoteSettingsRecord SettingsType>
class RemoteConfig
    : public Singleton<RemoteConfig<UserAttributesType, AppAttributesType, SettingsType>> {
    using Base = Singleton<RemoteConfig>;

public:
    // After every (re)load of the settings.
    static inline Engine::Event<> onChange;

    bool SingletonDontDestroyOnLoad() const override { return true; }

    // Scene data: the authored settings (a default-constructed record until set).
    void SetDefaultSettings(std::shared_ptr<SettingsType> settings) {
        _defaultSettings = std::move(settings);
    }

    // Initialises on first use.
    SettingsType* settings() {
        Initialise();
        return _settings.get();
    }
    static SettingsType* GetSettings() {
        RemoteConfig* self = Base::Instance();
        return self != nullptr ? self->settings() : nullptr;
    }
    static SettingsType* GetDefaultSettings() {
        RemoteConfig* self = Base::Instance();
        return self != nullptr ? self->_defaultSettings.get() : nullptr;
    }

    // The service's fetch-completed notification.
    void ApplyRemoteSettings(const Services::ConfigResponse& response) {
        if (response.status != Services::ConfigRequestStatus::Success) {
            Engine::Log::Warning("RemoteConfig::ApplyRemoteSettings: configResponse not Success: " +
                                 std::string(Services::ToString(response.status)));
            return;
        }
        if (response.origin == Services::ConfigOrigin::Remote) {
            LoadRemoteConfig(_settings.get());
            onChange.Invoke();
        }
    }

    static void LoadRemoteConfig(SettingsType* settings) {
        const Services::RemoteConfigService* service = Services::RemoteConfigService::Current();
        if (service == nullptr) {
            Engine::Log::Error("RemoteConfig::LoadRemoteConfig: null appConfig");
            return;
        }
        if (settings == nullptr) {
            Engine::Log::Error("RemoteConfig::LoadRemoteConfig: null settings");
            return;
        }
        LoadRemoteConfig(service->appConfig(), *settings);
    }

    // The same from a given configuration.
    static void LoadRemoteConfig(const Services::ConfigDocument& config, SettingsType& settings) {
        constexpr auto fields = SettingsType::Fields();
        if constexpr (std::tuple_size_v<std::remove_cv_t<decltype(fields)>> == 0) {
            Engine::Log::Warning("RemoteConfig::LoadRemoteConfig: no fields");
        } else {
            std::apply([&](const auto&... field) { (LoadField(config, settings, field), ...); },
                       fields);
        }
    }

protected:
    RemoteConfig() : _defaultSettings(std::make_shared<SettingsType>()) {}

    void OnSingletonAwake() override {
        Base::OnSingletonAwake();
        Initialise();
        if (Services::RemoteConfigService* service = Services::RemoteConfigService::Current()) {
            service_ = service;
            fetchToken_ =
                service->fetchCompleted.Add([this](const Services::ConfigResponse& response) {
                    ApplyRemoteSettings(response);
                });
            service->FetchConfigs(ToConfigAttributes(UserAttributesType{}),
                                  ToConfigAttributes(AppAttributesType{}));
        }
    }

    void OnSingletonDestroy() override {
        // The service belongs to the world; it is gone only once the world is.
        if (service_ != nullptr && Services::RemoteConfigService::Current() == service_) {
            service_->fetchCompleted.Remove(fetchToken_);
        }
        service_ = nullptr;
        Base::OnSingletonDestroy();
    }

private:
    void Initialise() {
        if (_settings) {
            return;
        }
        _settings = _defaultSettings;
        LoadRemoteConfig(_settings.get());
        onChange.Invoke();
    }

    // A value of the wrong type or out of the field's range is refused with a warning and the
    // field keeps its value, as if the key were absent.
    template <class T>
    static void LoadField(const Services::ConfigDocument& config, SettingsType& settings,
                          const RemoteSettingField<SettingsType, T>& field) {
        T& value = settings.*(field.member);
        if constexpr (!std::is_same_v<T, bool> && !std::is_same_v<T, int> &&
                      !std::is_same_v<T, float>) {
            Engine::Log::Error("RemoteConfig::LoadRemoteConfig: unsupported type");
        } else {
            const Services::ConfigDocument::Value* remote = config.Find(field.name);
            if (remote == nullptr) {
                return;
            }
            std::optional<std::string> refused;
            std::string kept;
            if constexpr (std::is_same_v<T, bool>) {
                refused = RemoteValue::ReadBool(*remote, value);
                kept = value ? "true" : "false";
            } else if constexpr (std::is_same_v<T, int>) {
                refused = RemoteValue::ReadInt(*remote, field.range.min, field.range.max, value);
                kept = std::to_string(value);
            } else {
                refused = RemoteValue::ReadFloat(*remote, field.range.min, field.range.max, value);
                kept = RemoteValue::Describe(value);
            }
            if (refused) {
                RemoteValue::LogRefused(field.name, *remote, *refused, kept);
            }
        }
    }

    std::shared_ptr<SettingsType> _defaultSettings;
    std::shared_ptr<SettingsType> _settings;
    Services::RemoteConfigService* service_ = nullptr;
    Engine::Event<const Services::ConfigResponse&>::Token fetchToken_ = 0;
};

}  // namespace GameKit
