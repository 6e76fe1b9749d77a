#pragma once
// The viewer's HTTP transport over QNetworkAccessManager (the program hands the engine
// its own libcurl transport; the viewer stands alone).

#include "tilvex/sources/http.h"

#include <QNetworkAccessManager>

namespace tilvex_viewer {

class QtHttpClient final : public tilvex::HttpClient {
 public:
  tilvex::Future<tilvex::HttpResponse> get(const tilvex::HttpRequest& request) override;

 private:
  QNetworkAccessManager manager_;
};

}  // namespace tilvex_viewer
