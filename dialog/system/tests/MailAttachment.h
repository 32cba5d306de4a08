// The attachment of a mail file taken out again by Python's own mail parser,
// so that a test reads what a mail program would.
#pragma once

#include <string>

#include "platform/exec/CommandRunner.h"

namespace systemtest {

// The first attached file of the mail at eml written to out; the parser's
// exit code, non-zero when that file is not called name.
inline int ExtractAttachment(std::string const& eml, std::string const& name,
                             std::string const& out) {
  platform::Command parse("/usr/bin/python3");
  parse.Arg("-c")
      .Arg(
          "import email,sys\n"
          "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
          "p=[x for x in m.walk() if x.get_filename()][0]\n"
          "assert p.get_filename()==sys.argv[3], p.get_filename()\n"
          "open(sys.argv[2],'wb').write(p.get_payload(decode=True))\n")
      .Arg(eml)
      .Arg(out)
      .Arg(name);
  return platform::CommandRunner::Run(parse).SignedExitCode();
}

}  // namespace systemtest
