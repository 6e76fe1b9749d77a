#pragma once
// The Linux forms of the host's platform interfaces: a lock file and a local socket as
// the single-instance guard, a settings file shaped like the per-program Direct3D keys,
// an OpenGL probe, the graphics log under the user's data folder, and Qt Multimedia as
// the sound output.

#include "core/host_channel.h"
#include "runner/host_logic.h"

#include <QAudioSink>
#include <QBuffer>
#include <QLocalServer>
#include <QLockFile>
#include <QMainWindow>
#include <QSettings>
#include <QStringList>

#include <functional>
#include <memory>

namespace runner::linux_host {

// Folder of the graphics log and the graphics settings: <data home>/Velmora.
QString velmoraDataFolder();

// The per-program entries kept in an INI file with groups "Application<n>".
class IniDirect3DStore : public Direct3DStore {
 public:
  explicit IniDirect3DStore(const QString& path);
  bool openRoot() override;
  bool hasSubKey(int n) override;
  std::optional<std::string> readName(int n) override;
  std::optional<std::uint32_t> readMark(int n) override;
  bool createSubKey(int n, bool* created) override;
  bool writeString(int n, const std::string& name, const std::string& value) override;
  bool writeDword(int n, const std::string& name, std::uint32_t value) override;
  void deleteValue(int n, const std::string& name) override;
  void deleteSubKey(int n) override;
  // Whether sub-key n asks for software rendering ("D3DBehaviors" = "ForceWARP=1").
  bool forcesSoftware(int n);

 private:
  QSettings settings_;
};

// Reaches for an OpenGL context and maps what it gets to a feature level: a desktop
// context of 3.0 or more counts as 0xb000, 2.x as 0x9300; no context is a failure.
class OpenGlProbe : public FeatureLevelProbe {
 public:
  std::optional<unsigned> probe() override;
};

class FileGraphicsLog : public GraphicsLog {
 public:
  FileGraphicsLog(QString folder, std::string fileName);
  void append(const std::string& message) override;

 private:
  QString folder_;
  std::string fileName_;
};

// Plays a PCM WAV image from memory through the default audio output.
class QtSoundOutput : public SoundOutput {
 public:
  ~QtSoundOutput() override;
  void stop() override;
  bool playWav(const std::vector<std::uint8_t>& buffer) override;

 private:
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<QBuffer> pcm_;
};

// The host side of "velmora/notification_audio".
class SoundChannel : public host_channel::MethodChannel {
 public:
  explicit SoundChannel(std::unique_ptr<SoundOutput> output);
  ~SoundChannel() override;
  host_channel::MethodReply invoke(const QString& method, const QVariant& argument) override;

 private:
  std::unique_ptr<SoundOutput> output_;
  std::vector<std::uint8_t> buffer_;
};

// Before Qt loads a graphics driver: when this program's own marked entry asks for
// software rendering, run with the software OpenGL driver, as Windows applies the
// per-program settings at process start.
void applyGraphicsEntryAtStart(const char* argv0);

class LinuxHostPlatform : public HostPlatform {
 public:
  LinuxHostPlatform(QStringList arguments, QString programPath);
  ~LinuxHostPlatform() override;

  InstanceState acquireSingleInstance() override;
  void bringExistingWindowToFront() override;
  void releaseSingleInstance() override;
  std::string commandLine() override;
  std::vector<std::string> entryArguments() override;
  int decideSoftwareRendering() override;
  void appendGraphicsLog(const std::string& message) override;
  bool restartSelf(const std::string& switchText) override;
  void attachConsole() override {}
  void initialiseCom() override {}
  void uninitialiseCom() override {}
  bool createWindow(const std::vector<std::string>& engineArguments) override;
  void destroyWindow() override;
  bool isSoftwareRendererLoaded() override;
  void runMessageLoop() override;

  QMainWindow* window() const { return window_.get(); }
  static QString instanceKey();
  // The folder of the guard's lock file and socket: the user's runtime folder, else the
  // temporary folder (where the names then carry the user's id).
  static QString instanceFolder();
  // The guard's lock file and local socket, both in instanceFolder(): a start with
  // another runtime folder neither sees nor touches the sockets of this one.
  static QString lockPath();
  static QString socketPath();

 private:
  void raiseWindow();

  QStringList arguments_;  // without the program
  QString programPath_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
  std::unique_ptr<QMainWindow> window_;
  std::unique_ptr<SoundChannel> sound_;
};

}  // namespace runner::linux_host
