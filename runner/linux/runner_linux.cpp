// Linux forms of the host's small platform interfaces live in this folder.
namespace runner {
const char* platformName() { return "linux"; }
}  // namespace runner
