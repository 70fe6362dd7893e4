// Turns a document path into the program registered to open it and that
// program's arguments, from the "open" command of the document's extension.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

enum class OpenCommand {
  kAssociated,      // `path` is the registered program, `arguments` names the document
  kDocumentItself,  // no usable association: `path` is unchanged, `arguments` empty
  kTooLong,         // the program or its arguments would not fit 259 characters:
                    // nothing must be started
};

// `path` is the document on entry. Reads the file class and its
// "shell\open\command" below `classesRoot` (each at most 129 characters, as
// the registry's default values are read into 260-byte buffers; longer ones
// count as missing). ".exe", ".bat" and ".com" files are programs and keep
// kDocumentItself. A command starting with "%SystemRoot%" has it expanded
// from the environment. The document takes the place of the first "%1" of
// the parameters, which are put in double quotes unless "%1" already is;
// without a "%1" the arguments are one blank and the document.
OpenCommand FindOpenCommand(std::wstring* path, std::wstring* arguments,
                            HKEY classesRoot = HKEY_CLASSES_ROOT);

}  // namespace sfx
