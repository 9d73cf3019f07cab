#pragma once
// Reads the body of an upload the page posted on its scheme into memory the bound on held
// uploads has room for, and holds it for the command it was sent for.

#include <gio/gio.h>

#include <cstdint>
#include <string>

namespace kalemo::shell {

struct UploadAnswer {
    int status = 200;
    std::string text;  // the upload's id, or why it was refused
};

// `said_size` is the size the page names (0: none). The buffer grows with the bytes that
// arrive, never past what the body has shown plus a step, each growth claimed against the
// bound before it is made. Blocking: for a worker thread.
UploadAnswer read_upload_body(GInputStream* body, std::uint64_t said_size);

}  // namespace kalemo::shell
