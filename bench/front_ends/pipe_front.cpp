// --pipe: the live calls served over standard input and output, one request
// and one reply at a time (bench/front_ends/pipe/pipe.h); what `bench --live --wine`
// starts under Wine.
#include <cstdio>

#include "bench/core/files.h"
#include "bench/front_ends/front_ends.h"
#include "bench/front_ends/pipe/pipe.h"

namespace bench {

int RunPipe(const Options& options) {
    UseBinaryStdio();  // the replies carry bytes: no text-mode line ends
    return live::ServePipe(stdin, stdout, options.module_dir);
}

}  // namespace bench
