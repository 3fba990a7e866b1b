#include "window_qt/application.h"

#include <QApplication>
#include <QtGlobal>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "window_qt/first_paint.h"
#include "window_qt/fonts.h"
#include "window_qt/tform1.h"

namespace orvane::window_qt {
namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Says in one line that the window cannot be opened.
void SayNoDisplay(std::string_view programName, std::string_view why) {
  std::fprintf(stderr, "%.*s: cannot open the window: %.*s\n", static_cast<int>(programName.size()),
               programName.data(), static_cast<int>(why.size()), why.data());
}

// Holds back what Qt says while it connects to the display. Where the
// connection fails, Qt gives a warning or two and then a fatal message of
// several lines, and aborts; the user gets one line and exit status 1
// instead. Where it succeeds, the messages held go out as Qt would have
// written them.
class DisplayConnection {
 public:
  explicit DisplayConnection(std::string_view programName) {
    programName_ = programName;
    previous_ = qInstallMessageHandler(&Hold);
  }
  ~DisplayConnection() {
    qInstallMessageHandler(previous_);
    for (const Held& m : held_) {
      const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
      if (previous_) previous_(m.type, context, m.text);
    }
    held_.clear();
  }
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

 private:
  struct Held {
    QtMsgType type;
    std::string category;
    QString text;
  };

  static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      // The first warning names the cause ("could not connect to display
      // :1"); the fatal message itself only says that no platform plugin
      // could be started.
      const QString cause = held_.empty() ? text.section(QLatin1Char('\n'), 0, 0) : held_.front().text;
      SayNoDisplay(programName_, cause.toStdString());
      std::fflush(stderr);
      std::_Exit(1);  // Qt would abort once this returns
    }
    held_.push_back({type, context.category ? context.category : "", text});
  }

  static inline std::string_view programName_;
  static inline QtMessageHandler previous_ = nullptr;
  static inline std::vector<Held> held_;
};

}  // namespace

int RunApplication(std::string_view programName, int& argc, char** argv, app::Program& program,
                   const std::function<void()>& afterStartUp) {
  // With no platform asked for, Qt takes X or Wayland; with neither display
  // named there is nothing to connect to.
  if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
    SayNoDisplay(programName, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return 1;
  }

  // The first font asked for makes fontconfig read its configuration, some
  // dozens of XML files: a good part of the start-up, and none of it needs
  // the display. It is read on a thread of its own while QApplication
  // connects to the display, and awaited before the first font is used.
  std::jthread fontconfig([] { FcInit(); });
  std::optional<DisplayConnection> connecting(std::in_place, programName);
  QApplication app(argc, argv);
  connecting.reset();
  fontconfig.join();
  // The application name, not its display name: Qt would append a display
  // name to every window caption.
  QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle.data(), app::kApplicationTitle.size()));
  RegisterFonts();
  // The application's font is the window's text face. A text area lays its
  // still empty document out in the application's font as it is made: with
  // the system's face that would be loaded for nothing. The error box takes
  // it as well.
  QApplication::setFont(TahomaFont());

  TForm1 Form1(program);
  if (afterStartUp) afterStartUp();
  InstallFirstPaintProbe(Form1);
  Form1.show();
  return QApplication::exec();
}

}  // namespace orvane::window_qt
