// The message that ends a run arriving in one read after intersections: their replies reach the
// strategy before the verdict, in construct-judge and the interactor alike. Each case runs the
// misbehaving strategy with args; it says on standard error what it read ("replies: ...").
#pragma once

#include <string>
#include <vector>

struct LastRepliesCase {
    std::vector<std::string> args; // the misbehaving strategy's
    std::string target;
    std::string line;    // construct-judge's verdict line, after the marker for a success
    int exit;            // the interactor's
    std::string replies; // what the strategy says it read, target and replies
};

inline const LastRepliesCase lastRepliesCases[] = {
    {{"batch", "line 0 1\ncircle 0 0 1\nintersect\ndone 3\n"},
     "-1 0",
     " 1.0000000000\n",
     42,
     "replies: 2 2 1 0 3 -1 0|\n"},
    {{"batch", "line 0 1\ncircle 0 0 1\nintersect\nintersect\njump\n"},
     "-1 0",
     "NOT OK: protocol broken at message 5: an unknown word in \"jump\"\n",
     43,
     "replies: 2 2 1 0 3 -1 0|2 4 1 0 5 -1 0|\n"},
    // A fault of the reader in a line it has begun.
    {{"batch", "intersect\n" + std::string(200, '7') + "\n"},
     "-1 0",
     "NOT OK: protocol broken at message 2: a line longer than 128 bytes in \"" +
         std::string(40, '7') + "...\"\n",
     43,
     "replies: 0|\n"},
    // The last 4,096 replies come with the verdict.
    {{"step-limit"}, "-1 0", "NOT OK: limit: more than 1048576 steps\n", 43, "replies: 4096\n"},
};
