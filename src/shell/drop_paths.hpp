#pragma once
// The local paths of the files of the latest drag onto the window. GTK hands them
// over when the drag enters (and sends drag-leave right before the drop), so they
// are kept until the page asks for them once; a later drop that brought no data
// then finds nothing instead of importing the previous drop again.

#include <mutex>
#include <string>
#include <vector>

namespace kalemo::shell {

class DropPaths {
public:
    void keep(std::vector<std::string> paths);
    std::vector<std::string> take();

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

}  // namespace kalemo::shell
