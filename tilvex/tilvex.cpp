// Translation unit that keeps the library non-empty while it grows.
namespace tilvex {
const char* engineName() { return "tilvex"; }
}  // namespace tilvex
