/*
 * Hands out the singleton's tap detector, or null without one.
 */
#include "players/FingerTapSingleton.h"

Engine::ScreenTapDetector* FingerTapSingleton::Find() {
    FingerTapSingleton* instance = Instance();
    return instance != nullptr ? instance->_tapDetector.get() : nullptr;
}
