// The grid definition: the repository file that names the application
// servers and, for each, the grid server that runs its jobs. Format:
//
//   <gridDefinition>
//     <applicationServer name="ZelApp - Local Grid">
//       <gridServer provider="local">
//         <batchCommand>/bin/sh</batchCommand>      the program that runs a Zel program;
//                                                   empty: the program runs by itself
//         <batchArgument>-e</batchArgument>          0..n words put between the batch
//                                                   command and the program, in order
//         <batchOptions>-x</batchOptions>            0..1, extra options for the program
//         <workload>normal</workload>                0..n known workload names
//         <restart>no</restart>                      0..1, yes or no: may the provider
//                                                   restart a job (the local one
//                                                   never does, whatever it says)
//         <forgetAfterDays>7</forgetAfterDays>       0..1, how long the provider keeps
//                                                   an ended job's state (days, a
//                                                   fraction allowed; 7 when absent)
//         <user>name</user> <password>pw</password>  0..1 each, where the provider needs them
//         <sbatchOptions>--time=60</sbatchOptions>   0..1, slurm: scheduler options for
//                                                   every job (slurm_options.h)
//         <nodeRunner>/opt/z/zelnode</nodeRunner>    0..1, slurm: the node runner's path
//                                                   on the nodes; the one beside the
//                                                   module when absent
//       </gridServer>
//     </applicationServer>
//     ... more application servers
//   </gridDefinition>
//
// Element texts are taken without leading and trailing white space. Unknown
// elements and attributes are refused, so that a misspelt name is reported
// instead of being quietly ignored. Providers: "local", whose jobs run as
// detached processes on this machine, and "slurm", whose jobs go to a Slurm
// cluster (slurm_provider.h); for it the workload names are partition names. The file must be a regular file
// of at most a megabyte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxgrid {

inline constexpr double kDefaultForgetAfterDays = 7;

// All texts UTF-8.
struct GridServer {
    std::string provider;
    std::string batchCommand;
    std::vector<std::string> batchArguments;
    std::string batchOptions;
    std::vector<std::string> workloads;
    bool restartSupported = false;
    double forgetAfterSeconds = kDefaultForgetAfterDays * 24 * 3600;
    std::string user;
    std::string password;
    std::string sbatchOptions;
    std::string nodeRunner;
};

struct ApplicationServer {
    std::string name;
    GridServer gridServer;
};

struct GridDefinition {
    std::vector<ApplicationServer> servers;

    const ApplicationServer* find(std::string_view name) const;
};

// The outcome of reading a definition: the definition, or why there is none.
struct DefinitionReading {
    enum class Failure { none, unreadable, invalid };
    Failure failure = Failure::none;
    std::string reason;
    GridDefinition definition;
};

DefinitionReading parseGridDefinition(std::string_view xml);
DefinitionReading readGridDefinition(const std::string& path);

inline constexpr std::string_view kLocalProvider = "local";
inline constexpr std::string_view kSlurmProvider = "slurm";
inline constexpr std::string_view kDefaultDefinitionFile = "grid-definition.xml";

}  // namespace qxgrid
