#pragma once

#include "framework/GameBehaviour.h"

// Game moments at which an interstitial may be shown; each tells the ads manager, when there is
// one, and the SDK decides.
namespace GameFramework::Ads {

class InterstitialPlacementAtGameOver : public GameBehaviour {
protected:
    void OnGameOver() override;
};

class InterstitialPlacementOnLevelCompleted : public GameBehaviour {
protected:
    void OnLevelCompleted(bool success) override;
};

class InterstitialPlacementOnLoadGameEnd : public GameBehaviour {
protected:
    void OnLoadGameEnd(bool reloadSceneAfter) override;
};

class InterstitialPlacementOnLoadGame : public GameBehaviour {
public:
    // No opportunity during the first game load since the program started.
    bool notOnFirstLoadGame = true;

protected:
    void OnLoadGame() override;
};

// Tells the ads manager, when there is one.
void NotifyInterstitialPlacementOpportunity();

}  // namespace GameFramework::Ads
