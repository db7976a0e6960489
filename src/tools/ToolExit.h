#pragma once

// The exit statuses of the command-line tools (vsd-params, vsd-trace, tarvos-netdb,
// vsd-director, tarvos-netd). Scripts test them, so a number never changes meaning.
namespace ToolExit {
// Everything asked was done, and proven where the tool proves its work.
inline constexpr int Done = 0;
// Asked and not done, done in part or not proven: a drive, a file or the network
// service failed or said no while the work ran.
inline constexpr int Failed = 1;
// Refused before anything was done: wrong arguments, or an input the tool will not
// take (a file, a drive, a name).
inline constexpr int Refused = 2;
// The first status a tool may give its own meaning (vsd-params: 3 and 4).
inline constexpr int FirstOwn = 3;
} // namespace ToolExit
