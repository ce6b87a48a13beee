/*
 * Forwards the start URL and later opened ones to onURLOpened, dropping empty ones.
 */
#include "gameplay/links/DeepLink.h"

namespace GameKit {

void DeepLink::Initialize(const std::string& startUrl) {
    if (!startUrl.empty()) {
        OnURLOpened(startUrl);
    }
}

void DeepLink::OnURLOpened(const std::string& url) {
    if (!url.empty()) {
        onURLOpened.Invoke(url);
    }
}

}  // namespace GameKit
