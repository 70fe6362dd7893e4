// The program object. wWinMain constructs the program's Application and
// returns its Run(). Dialog programs do their whole work in InitInstance.
#pragma once

namespace sfx {

class Application {
 public:
  virtual ~Application() = default;

  // Standard start-up (the common controls), then InitInstance. When that
  // returns true, a message loop runs until WM_QUIT, whose code becomes the
  // exit code; otherwise the code set by SetExitCode (0 by default).
  int Run();

 protected:
  virtual bool InitInstance() = 0;
  void SetExitCode(int code) { exitCode_ = code; }

 private:
  int exitCode_ = 0;
};

}  // namespace sfx
