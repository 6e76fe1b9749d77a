/*
 * Reads a map style and what it refers to: the JSON document, its theme, tile sources and sprite
 * sheet. StyleReader::read opens a cache, builds a StyleLoader for downloads and a ReadRun holding
 * the state of one read, then fetches the document. ReadRun takes the sources one after another,
 * then the sprites, then center, zoom and name, and settles its promise last. Steps are chained
 * through future continuations, which hold shared pointers to the run. A source or sprite sheet
 * that fails is normally logged and passed over; an unreadable document or theme fails the whole
 * read.
 */
#include "tilvex/style/style_reader.h"

#include "tilvex/sources/network_provider.h"
#include "tilvex/sources/pmtiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QUrl>

#include <boost/json/parse.hpp>

namespace tilvex {

namespace {

using boost::json::object;
using boost::json::value;

QString jsonText(const boost::json::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool startsWith(const QString& s, const char* prefix) { return s.startsWith(QLatin1String(prefix)); }

bool isHttpUrl(const QString& url) { return startsWith(url, "http://") || startsWith(url, "https://"); }

// Addresses taken from downloaded documents must be plain web addresses.
void requireHttp(const QString& url) {
  if (!isHttpUrl(url)) {
    throw StyleReaderException(
        QStringLiteral("unsupported address %1 (only http and https)").arg(StyleReader::redactKey(url)));
  }
}

// Rethrows the stored exception to sort it by type. Transport errors and statuses from 500 up
// count as passing trouble: 503 gives true, 404 gives false, and so does an exception of another
// type.
bool isTransient(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpTransportError&) {
    return true;
  } catch (const HttpStatusError& e) {
    return e.status() >= 500;
  } catch (const StyleReaderException& e) {
    return e.status() >= 500;
  } catch (...) {
    return false;
  }
}

object parseJsonObject(const QByteArray& bytes, const QString& url) {
  boost::system::error_code ec;
  value doc = boost::json::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), ec);
  if (ec)
    throw StyleReaderException(QStringLiteral("invalid JSON from %1: %2")
                                   .arg(StyleReader::redactKey(url), QString::fromStdString(ec.message())));
  if (!doc.is_object())
    throw StyleReaderException(QStringLiteral("expected JSON object from %1").arg(StyleReader::redactKey(url)));
  // Moves the object out of the local value, which spares a deep copy of a large document.
  return std::move(doc.get_object());
}

QImage decodeSheet(const QByteArray& bytes) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // The size is asked for before the pixels are decoded, so an oversized sheet is refused without
  // allocating it. The 64-bit product keeps width times height from overflowing int.
  if (!size.isValid() || std::int64_t(size.width()) * size.height() > source_limits::kSpriteImagePixels) {
    throw StyleReaderException(size.isValid() ? QStringLiteral("sprite image of %1 x %2 pixels is too large").arg(size.width()).arg(size.height())
                                              : QStringLiteral("sprite image cannot be decoded"));
  }
  // The limit is in megabytes, at four bytes a pixel. The added 1 makes up for the integer
  // division and keeps the value off 0, which Qt takes as no limit.
  reader.setAllocationLimit(int(source_limits::kSpriteImagePixels * 4 / (1024 * 1024)) + 1);
  QImage image = reader.read();
  if (image.isNull()) throw StyleReaderException(QStringLiteral("sprite image cannot be decoded: %1").arg(reader.errorString()));
  return image;
}

// An absent member and a JSON null both give none, while another non-number type throws. A
// fraction is cut off, so 14.7 becomes 14.
std::optional<int> optionalInt(const object& o, const char* name) {
  const value* v = o.if_contains(name);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) throw StyleReaderException(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(name)));
  return int(v->to_number<double>());
}

std::optional<QString> optionalText(const object& o, const char* name) {
  const value* v = o.if_contains(name);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw StyleReaderException(QStringLiteral("\"%1\" is not text").arg(QLatin1String(name)));
  return jsonText(v->get_string());
}

// Takes the first string in the list and ignores the others; entries of another type before it are
// skipped. An empty list gives none.
std::optional<QString> firstTemplate(const value* tiles) {
  if (!tiles || !tiles->is_array()) return std::nullopt;
  for (const auto& item : tiles->get_array()) {
    if (item.is_string()) return jsonText(item.get_string());
  }
  return std::nullopt;
}

QString withSuffix(const QString& base, const QString& suffix) {
  const qsizetype q = base.indexOf(QLatin1Char('?'));
  if (q < 0) return base + suffix;
  return base.left(q) + suffix + base.mid(q);
}

}  // namespace

// ---- the per-read fetcher -------------------------------------------------------------

struct StyleLoader : std::enable_shared_from_this<StyleLoader> {
  HttpClientPtr client;
  // May be null, when the cache could not be opened; load then goes straight to the network.
  ByteCachePtr cache;
  Logger* logger = nullptr;
  HttpHeaders headers;
  std::function<std::optional<QByteArray>(const QString&)> assets;
  // Shared with the StyleReader and with running refreshes, so the count outlives this loader.
  std::shared_ptr<int> pendingRefreshes;

  Future<QByteArray> fetch(const QString& url, std::int64_t maxBytes) {
    if (!client) return Future<QByteArray>::failed(std::make_exception_ptr(HttpTransportError("no HTTP client")));
    HttpRequest request;
    request.url = QUrl(url, QUrl::StrictMode);
    request.headers = headers;
    request.timeoutMs = source_limits::kDocumentTimeoutMs;
    request.maxBodyBytes = maxBytes;
    Promise<QByteArray> out;
    checkedGet(*client, request).then(nullptr, [out, url](const Future<HttpResponse>& f) mutable {
      if (f.hasError()) {
        out.setError(f.error());
        return;
      }
      const HttpResponse& r = f.get();
      // Any status but 200 is an error, other 2xx codes included. The status travels in the
      // exception because isTransient decides by it.
      if (r.status != 200) {
        out.setError(std::make_exception_ptr(StyleReaderException(
            QStringLiteral("HTTP %1 for %2").arg(r.status).arg(StyleReader::redactKey(url)), r.status)));
        return;
      }
      out.setValue(r.body);
    });
    return out.future();
  }

  // The document at url, turned into T by parse. Only bytes that parse are cached; a
  // cached entry that no longer parses is removed and fetched again.
  template <class T>
  Future<T> load(const QString& url, std::function<T(const QByteArray&)> parse, std::int64_t maxBytes) {
    Promise<T> out;
    // Runs parse and settles the promise either way, so an exception from parse reaches the caller
    // through the future.
    auto settleParsed = [out, parse](const QByteArray& bytes) mutable {
      try {
        out.setValue(parse(bytes));
      } catch (...) {
        out.setError(std::current_exception());
      }
    };
    if (startsWith(url, "asset://")) {
      const QString name = url.mid(8);
      // Works on whole path segments: "a/../b" is refused, "a..b" is allowed. Assets are handled
      // before the web address check and bypass the cache.
      if (name.isEmpty() || name.split(QLatin1Char('/')).contains(QStringLiteral("..")) || name.startsWith(QLatin1Char('/'))) {
        out.setError(std::make_exception_ptr(StyleReaderException(QStringLiteral("asset name not allowed: %1").arg(name))));
        return out.future();
      }
      std::optional<QByteArray> bytes;
      if (assets) {
        bytes = assets(name);
      } else {
        QFile file(QStringLiteral(":/") + name);
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
      }
      if (!bytes) {
        out.setError(std::make_exception_ptr(StyleReaderException(QStringLiteral("asset not found: %1").arg(name))));
      } else {
        settleParsed(*bytes);
      }
      return out.future();
    }
    // The throw is turned into a failed future, so callers of load have a single error path.
    try {
      requireHttp(url);
    } catch (...) {
      out.setError(std::current_exception());
      return out.future();
    }
    auto self = shared_from_this();
    auto fetchAndStore = [self, url, parse, maxBytes, out]() mutable {
      self->fetch(url, maxBytes).then(nullptr, [self, url, parse, out](const Future<QByteArray>& f) mutable {
        if (f.hasError()) {
          out.setError(f.error());
          return;
        }
        // The bytes are parsed before they are stored, which keeps an error page sent with status
        // 200 out of the cache if parse rejects it.
        const QByteArray bytes = f.get();
        T parsed;
        try {
          parsed = parse(bytes);
        } catch (...) {
          out.setError(std::current_exception());
          return;
        }
        if (!self->cache) {
          out.setValue(std::move(parsed));
          return;
        }
        // The value is handed over once the write has ended. The outcome of the write is ignored,
        // so a failing cache does not fail the load.
        self->cache->put(url, bytes).then(nullptr, [out, parsed](const Future<bool>&) mutable { out.setValue(parsed); });
      });
    };
    if (!cache) {
      fetchAndStore();
      return out.future();
    }
    // Tries the fresh entry, then a stale one, then the network. A cache error is treated like a
    // miss.
    cache->get(url).then(nullptr, [self, url, parse, maxBytes, out, fetchAndStore](const Future<std::optional<QByteArray>>& ff) mutable {
      if (ff.hasValue() && ff.get()) {
        try {
          out.setValue(parse(*ff.get()));
          return;
        } catch (...) {
          self->cache->remove(url);
          fetchAndStore();
          return;
        }
      }
      self->cache->getStale(url).then(nullptr, [self, url, parse, maxBytes, out, fetchAndStore](const Future<std::optional<QByteArray>>& sf) mutable {
        if (!sf.hasValue() || !sf.get()) {
          fetchAndStore();
          return;
        }
        T parsed;
        try {
          parsed = parse(*sf.get());
        } catch (...) {
          self->cache->remove(url);
          fetchAndStore();
          return;
        }
        // A stale copy is good enough to answer with at once, while the refresh renews the entry
        // for a later read. Starting it first means the count is raised before the caller gets the
        // value.
        self->refresh<T>(url, parse, maxBytes);
        out.setValue(std::move(parsed));
      });
    });
    return out.future();
  }

  template <class T>
  void refresh(const QString& url, std::function<T(const QByteArray&)> parse, std::int64_t maxBytes) {
    // Every way out of the continuation must lower this count once: through failed on an error, or
    // after the write has ended.
    ++*pendingRefreshes;
    auto counter = pendingRefreshes;
    // The continuation takes its own copies of what it needs and does not hold the loader. The
    // store is not null here, because load calls refresh after a stale hit.
    ByteCachePtr store = cache;
    Logger* log = logger;
    fetch(url, maxBytes).then(nullptr, [counter, store, log, url, parse](const Future<QByteArray>& f) {
      auto failed = [&](const QString& error) {
        log->info(QStringLiteral("style revalidation failed for %1: %2")
                      .arg(StyleReader::redactKey(url), url_mask::redact(error)));
        --*counter;
      };
      if (f.hasError()) return failed(errorText(f.error()));
      try {
        // Parsed only as a check, and the result is dropped. If it throws, the old entry stays in
        // the cache.
        parse(f.get());
      } catch (...) {
        return failed(errorText(std::current_exception()));
      }
      store->put(url, f.get()).then(nullptr, [counter](const Future<bool>&) { --*counter; });
    });
  }

  Future<object> loadJson(const QString& url) {
    return load<object>(url, [url](const QByteArray& b) { return parseJsonObject(b, url); }, source_limits::kDocumentBodyBytes);
  }
  Future<QImage> loadImage(const QString& url) {
    return load<QImage>(url, [](const QByteArray& b) { return decodeSheet(b); }, source_limits::kSpriteSheetBytes);
  }
};

// ---- URL rules ------------------------------------------------------------------------

StyleReader::StyleReader(StyleReaderOptions options) : options_(std::move(options)) {}

// Counts background refreshes still running, summed over the reads started from this reader, since
// they share one counter.
int StyleReader::pendingRefreshes() const { return *pendingRefreshes_; }

QString StyleReader::expandMapboxUri(const QString& url) {
  if (!startsWith(url, "mapbox://")) return url;
  const QString rest = url.mid(9);
  const QString host = QStringLiteral("https://api.mapbox.com");
  if (rest.startsWith(QLatin1String("styles/"))) return host + "/styles/v1/" + rest.mid(7) + "?access_token={key}";
  if (rest.startsWith(QLatin1String("sprites/"))) return host + "/styles/v1/" + rest.mid(8) + "/sprite?access_token={key}";
  return host + "/v4/" + rest + ".json?secure&access_token={key}";
}

QString StyleReader::resolveUrl(const QString& url, const QString& base) {
  if (startsWith(url, "http://") || startsWith(url, "https://") || startsWith(url, "asset://")) return url;
  if (startsWith(url, "//")) return QStringLiteral("https:") + url;
  const QUrl b(base, QUrl::StrictMode);
  if (!b.isValid() || b.scheme().isEmpty()) return url;
  return b.resolved(QUrl(url)).toString(QUrl::FullyEncoded);
}

QString StyleReader::resolveTemplate(const QString& url, const QString& base) {
  QString out = resolveUrl(url, base);
  // Resolving a relative address percent-encodes braces. They are restored so that placeholders
  // like {z} survive and substitute can still find {key}.
  out.replace(QStringLiteral("%7B"), QStringLiteral("{"));
  out.replace(QStringLiteral("%7D"), QStringLiteral("}"));
  return out;
}

QString StyleReader::redactKey(const QString& url) { return url_mask::redact(url); }

// ---- reading --------------------------------------------------------------------------

namespace {

// The attribution is filled from a TileJSON document; the other two ways of making a provider
// leave it empty.
struct CreatedSource {
  VectorTileProviderPtr provider;
  std::optional<QString> attribution;
};

// State of one read, passed from step to step: nextSource for each source, finishSources,
// loadSprites and finish. The out promise is settled either by fail or at the end of finish, and
// each step returns right after calling fail.
struct ReadRun : std::enable_shared_from_this<ReadRun> {
  StyleReaderOptions options;
  Logger* logger = nullptr;
  std::shared_ptr<StyleLoader> loader;
  Promise<StylePtr> out;
  QString styleUrl;
  object document;
  std::shared_ptr<Style> style = std::make_shared<Style>();
  // The pointers lead into document, so document must not be reassigned or changed once this list
  // is filled.
  std::vector<std::pair<QString, const object*>> sources;
  std::size_t next = 0;
  int transientVectorFailures = 0;
  // Keeps the first passing failure of a vector source, which finishSources quotes in its message.
  std::exception_ptr firstTransient;

  void fail(std::exception_ptr e) { out.setError(std::move(e)); }

  // Without an API key, {key} is replaced by nothing rather than left in the address.
  QString substitute(const QString& url) const {
    QString s = url;
    s.replace(QStringLiteral("{key}"), options.apiKey.value_or(QString()));
    return s;
  }

  Future<std::optional<CreatedSource>> createProvider(const object& source, int defaultMaxZoom) {
    using Result = std::optional<CreatedSource>;
    const value* tiles = source.if_contains("tiles");
    std::optional<int> minZoom = optionalInt(source, "minzoom");
    std::optional<int> maxZoom = optionalInt(source, "maxzoom");
    const std::optional<QString> url = optionalText(source, "url");
    if (tiles && !tiles->is_array() && !tiles->is_null()) throw StyleReaderException(QStringLiteral("\"tiles\" is not a list"));

    if (url && url->startsWith(QLatin1String("pmtiles://"))) {
      const QString archive = substitute(StyleReader::resolveUrl(url->mid(10), styleUrl));
      requireHttp(archive);
      Promise<Result> p;
      PmTilesVectorTileProvider::open(archive, options.client, maxZoom, minZoom, logger, options.clock)
          .then(nullptr, [p](const Future<std::shared_ptr<PmTilesVectorTileProvider>>& f) mutable {
            if (f.hasError()) return void(p.setError(f.error()));
            p.setValue(CreatedSource{f.get(), std::nullopt});
          });
      return p.future();
    }

    auto build = [this, defaultMaxZoom](const std::optional<QString>& tmpl, const QString& base, std::optional<int> minZ,
                                        std::optional<int> maxZ, std::optional<QString> attribution) -> Result {
      if (!tmpl) return std::nullopt;
      // base is the document the template came from: the TileJSON address for a downloaded list,
      // the style address for an inline one.
      const QString urlTemplate = substitute(StyleReader::resolveTemplate(*tmpl, base));
      requireHttp(urlTemplate);
      auto provider = std::make_shared<NetworkVectorTileProvider>(urlTemplate, maxZ.value_or(defaultMaxZoom),
                                                                  minZ.value_or(0), makeDefaultHttpClient(options.client),
                                                                  logger, options.clock);
      return CreatedSource{provider, std::move(attribution)};
    };

    // An inline tiles member takes precedence over url, which is then not fetched.
    if (!tiles && url) {
      const QString tileJsonUrl = substitute(StyleReader::expandMapboxUri(StyleReader::resolveUrl(*url, styleUrl)));
      requireHttp(tileJsonUrl);
      Promise<Result> p;
      loader->loadJson(tileJsonUrl).then(nullptr, [p, build, tileJsonUrl, minZoom, maxZoom](const Future<object>& f) mutable {
        if (f.hasError()) return void(p.setError(f.error()));
        try {
          const object& tj = f.get();
          // Zoom limits written in the style win over those of the TileJSON, whose members are
          // read only where the style has none.
          const auto minZ = minZoom ? minZoom : optionalInt(tj, "minzoom");
          const auto maxZ = maxZoom ? maxZoom : optionalInt(tj, "maxzoom");
          const auto attribution = optionalText(tj, "attribution");
          p.setValue(build(firstTemplate(tj.if_contains("tiles")), tileJsonUrl, minZ, maxZ, attribution));
        } catch (...) {
          p.setError(std::current_exception());
        }
      });
      return p.future();
    }
    return Future<Result>::ready(build(firstTemplate(tiles), styleUrl, minZoom, maxZoom, std::nullopt));
  }

  void addAttribution(const object& source, const std::optional<QString>& fromTileJson) {
    std::optional<QString> text = optionalText(source, "attribution");
    // The style's own text wins even when it is blank, so an empty string there suppresses the
    // TileJSON credit.
    if (!text) text = fromTileJson;
    if (!text || text->trimmed().isEmpty()) return;
    StyleAttribution a = StyleAttribution::parse(*text);
    if (a.text.isEmpty()) return;
    for (const auto& known : style->attributions) {
      // Sources often share a credit; comparing the parsed text lists it once.
      if (known.text == a.text) return;
    }
    style->attributions.append(std::move(a));
  }

  // Handles one source at a time. The loop passes over sources that are skipped or throw at once;
  // after starting a provider it returns, and the continuation calls this method again. Providers
  // are therefore added in the order of the document.
  void nextSource() {
    while (next < sources.size()) {
      const QString id = sources[next].first;
      const object* source = sources[next].second;
      // Advanced before any work starts, so a continuation resumes at the following source, even
      // if it runs immediately.
      ++next;
      const value* typeValue = source->if_contains("type");
      const QString type = typeValue && typeValue->is_string() ? jsonText(typeValue->get_string()) : QString();
      if (type != QLatin1String("vector") && type != QLatin1String("raster")) {
        logger->info(QStringLiteral("source \"%1\": type \"%2\" skipped (only vector and raster sources are rendered)").arg(id, type));
        continue;
      }
      const bool vector = type == QLatin1String("vector");
      auto self = shared_from_this();
      auto warn = [self, id, vector](const std::exception_ptr& e) {
        self->logger->warn(QStringLiteral("source \"%1\" unavailable: %2").arg(id, url_mask::redact(errorText(e))));
        // Raster failures are logged but not counted, since finishSources weighs vector sources
        // alone.
        if (vector && isTransient(e)) {
          ++self->transientVectorFailures;
          if (!self->firstTransient) self->firstTransient = e;
        }
      };
      Future<std::optional<CreatedSource>> created;
      try {
        // The last argument is the highest zoom used when neither the style nor a TileJSON gives
        // one: 14 for vector, 22 for raster.
        created = createProvider(*source, vector ? 14 : 22);
      } catch (...) {
        warn(std::current_exception());
        continue;
      }
      // Points into the run's document, which the captured self keeps alive.
      const object* src = source;
      created.then(nullptr, [self, id, vector, warn, src](const Future<std::optional<CreatedSource>>& f) {
        if (f.hasError()) {
          warn(f.error());
        } else if (f.get()) {
          const CreatedSource& c = *f.get();
          try {
            if (vector) {
              self->style->providers.byId.emplace_back(id, c.provider);
            } else {
              // Read before the source is added, so a tileSize of the wrong type leaves the raster
              // source out. Without one the size is 512.
              const auto size = optionalInt(*src, "tileSize");
              self->style->rasterSources.emplace_back(id, RasterTileSource{c.provider, size.value_or(512)});
            }
            self->addAttribution(*src, c.attribution);
          } catch (...) {
            warn(std::current_exception());
          }
        }
        self->nextSource();
      });
      return;
    }
    finishSources();
  }

  void finishSources() {
    // Checked first, so an outage is reported as such. If the sole vector source answers 503, the
    // read fails even when a raster source worked; if it answers 404, the read goes on with the
    // raster source.
    if (style->providers.isEmpty() && transientVectorFailures > 0) {
      fail(std::make_exception_ptr(StyleReaderException(
          QStringLiteral("no vector source could be read: %1").arg(url_mask::redact(errorText(firstTransient))))));
      return;
    }
    if (style->providers.isEmpty() && style->rasterSources.empty()) {
      fail(std::make_exception_ptr(StyleReaderException(QStringLiteral("style contains no usable sources"))));
      return;
    }
    const value* sprite = document.if_contains("sprite");
    // A sprite value that is missing, empty or not a string means a style without sprites, and
    // nothing is logged.
    if (sprite && sprite->is_string() && !sprite->get_string().empty()) {
      auto self = shared_from_this();
      Future<SpriteAtlasPtr> sprites;
      try {
        sprites = loadSprites(jsonText(sprite->get_string()));
      } catch (...) {
        // An address refused by requireHttp becomes a failed future, so the continuation below
        // logs it and the style is still delivered.
        sprites = Future<SpriteAtlasPtr>::failed(std::current_exception());
      }
      sprites.then(nullptr, [self](const Future<SpriteAtlasPtr>& f) {
        if (f.hasError()) {
          self->logger->warn(QStringLiteral("sprites unavailable: ") + url_mask::redact(errorText(f.error())));
        } else {
          self->style->sprites = f.get();
        }
        self->finish();
      });
      return;
    }
    finish();
  }

  Future<SpriteAtlasPtr> loadSprites(const QString& sprite) {
    const QString base = substitute(StyleReader::expandMapboxUri(StyleReader::resolveUrl(sprite, styleUrl)));
    requireHttp(base);
    Promise<SpriteAtlasPtr> p;
    tryVariant(base, 0, p);
    return p.future();
  }

  // Tries variant 0, the "@2x" sheet, then variant 1, the plain one. After both fail the promise
  // gets a null atlas, not an error.
  void tryVariant(const QString& base, int variant, Promise<SpriteAtlasPtr> p) {
    if (variant > 1) {
      p.setValue(nullptr);
      return;
    }
    const QString suffix = variant == 0 ? QStringLiteral("@2x") : QString();
    const double ratio = variant == 0 ? 2 : 1;
    const QString indexUrl = withSuffix(base, suffix + QStringLiteral(".json"));
    const QString sheetUrl = withSuffix(base, suffix + QStringLiteral(".png"));
    auto self = shared_from_this();
    // Shared by the index download, the index parsing and the image load: whichever fails, the
    // whole variant is given up, so an index is not paired with the sheet of the other variant.
    auto notUsable = [self, base, variant, p, indexUrl](const std::exception_ptr& e) mutable {
      self->logger->info(QStringLiteral("sprite sheet %1 not usable: %2")
                             .arg(StyleReader::redactKey(indexUrl), url_mask::redact(errorText(e))));
      self->tryVariant(base, variant + 1, p);
    };
    loader->loadJson(indexUrl).then(nullptr, [self, notUsable, sheetUrl, ratio, p](const Future<object>& fi) mutable {
      if (fi.hasError()) return notUsable(fi.error());
      QHash<QString, Sprite> sprites;
      try {
        sprites = SpriteAtlas::parseIndex(fi.get());
      } catch (...) {
        return notUsable(std::current_exception());
      }
      // The image is requested after the index has parsed, so a bad index costs no sheet download.
      self->loader->loadImage(sheetUrl).then(nullptr, [notUsable, sheetUrl, ratio, p, sprites](const Future<QImage>& fs) mutable {
        if (fs.hasError()) return notUsable(fs.error());
        auto atlas = std::make_shared<SpriteAtlas>();
        atlas->image = fs.get();
        atlas->sprites = sprites;
        atlas->pixelRatio = ratio;
        atlas->id = sheetUrl;
        p.setValue(std::move(atlas));
      });
    });
  }

  // A wrong type in one of these members fails the whole read, though sources and sprites are
  // already loaded.
  void finish() {
    try {
      if (const value* c = document.if_contains("center"); c && c->is_array()) {
        const auto& items = c->get_array();
        if (items.size() >= 2) {
          for (int i = 0; i < 2; ++i) {
            if (!items[i].is_number() && !items[i].is_null()) {
              throw StyleReaderException(QStringLiteral("\"center\" must hold numbers"));
            }
          }
          if (items[0].is_number() && items[1].is_number()) {
            // The style lists longitude first and the point is built the other way round: [13.4,
            // 52.5] becomes GeoPoint{52.5, 13.4}. A null in either place leaves the center unset.
            style->center = GeoPoint{items[1].to_number<double>(), items[0].to_number<double>()};
          }
        }
      }
      if (const value* z = document.if_contains("zoom"); z && !z->is_null()) {
        if (!z->is_number()) throw StyleReaderException(QStringLiteral("\"zoom\" is not a number"));
        style->zoom = z->to_number<double>();
      }
      style->name = optionalText(document, "name");
    } catch (...) {
      fail(std::current_exception());
      return;
    }
    out.setValue(style);
  }
};

}  // namespace

Future<StylePtr> StyleReader::read() const {
  auto run = std::make_shared<ReadRun>();
  // The run gets its own copy of the options, and the refresh counter is shared by pointer, so the
  // continuations do not use this reader.
  run->options = options_;
  run->logger = &loggerOr(options_.logger);
  Future<ByteCachePtr> cacheFuture = options_.openCache
                                         ? options_.openCache()
                                         : cache_resolver_io::openStyleCache(options_.cacheMaxAgeMs, options_.logger, options_.clock);
  auto pending = pendingRefreshes_;
  cacheFuture.then(nullptr, [run, pending](const Future<ByteCachePtr>& cf) {
    auto loader = std::make_shared<StyleLoader>();
    loader->client = run->options.client;
    // A cache that fails to open is no error; the read carries on without one.
    loader->cache = cf.hasValue() ? cf.get() : nullptr;
    loader->logger = run->logger;
    loader->headers = run->options.headers;
    loader->assets = run->options.assets;
    loader->pendingRefreshes = pending;
    run->loader = loader;
    // The Mapbox form must be expanded first, because that is what puts {key} into the address.
    run->styleUrl = run->substitute(expandMapboxUri(run->options.uri));
    if (!isHttpUrl(run->styleUrl) && !startsWith(run->styleUrl, "asset://")) {
      run->fail(std::make_exception_ptr(
          StyleReaderException(QStringLiteral("unsupported style address %1").arg(redactKey(run->styleUrl)))));
      return;
    }
    loader->loadJson(run->styleUrl).then(nullptr, [run](const Future<object>& f) {
      if (f.hasError()) return run->fail(f.error());
      // Must come before the sources are collected, since their pointers refer to this copy.
      run->document = f.get();
      try {
        ThemeReader themes(run->logger);
        run->style->theme = std::make_shared<const Theme>(themes.read(value(run->document)));
      } catch (...) {
        return run->fail(std::current_exception());
      }
      if (const value* s = run->document.if_contains("sources"); s && s->is_object()) {
        for (const auto& member : s->get_object()) {
          // A source that is not an object is left out without a message.
          if (!member.value().is_object()) continue;
          run->sources.emplace_back(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())),
                                    &member.value().get_object());
        }
      }
      run->nextSource();
    });
  });
  return run->out.future();
}

}  // namespace tilvex
