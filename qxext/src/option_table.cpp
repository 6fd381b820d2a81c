/*
 * Holds the fixed list of 30 command-line keywords, pairing each with an id and with whether it
 * expects a value or stands alone. A helper builds an entry from a string literal, so the length
 * stored beside the keyword comes from the literal and is not typed by hand. Position and id are
 * independent: GRIDGETSTATUS stands at index 6 with id 2, and three keywords share the help id.
 * The array is sized by kOptionCount, so an added entry needs that constant raised with it.
 */
#include "qxext/src/option_table.h"

#include <string_view>

namespace zeljixo {
namespace {

// One entry: the keyword with its length in code units, the id and the kind.
template <std::size_t N>
constexpr OptionDef option(const char16_t (&keyword)[N], OptionId id, OptionKind kind) {
    // N counts the literal's terminating zero, so the length is N - 1: u"GRIDWORK" has N = 9 and
    // gives 8. The three zeros fill the reserved fields.
    return OptionDef{keyword, N - 1, static_cast<std::uint32_t>(id),
                     static_cast<std::uint32_t>(kind), {0, 0, 0}};
}

constexpr OptionKind value = OptionKind::takesValue;
constexpr OptionKind flag = OptionKind::flag;

}  // namespace

// help, h and verbose stand in lower case, every other keyword in upper case.
const OptionDef kOptionTable[kOptionCount] = {
    option(u"GRIDAPPSERVER", OptionId::gridAppServer, value),
    option(u"GRIDDEBUGFLAGS", OptionId::gridDebugFlags, value),
    option(u"GRIDFILESIN", OptionId::gridFilesIn, value),
    option(u"GRIDFORCECLEAN", OptionId::gridForceClean, flag),
    option(u"GRIDGETRESULTS", OptionId::gridGetResults, value),
    option(u"GRIDOPTERR", OptionId::gridOptErr, flag),
    option(u"GRIDGETSTATUS", OptionId::gridGetStatus, value),
    option(u"GRIDJOBNAME", OptionId::gridJobName, value),
    option(u"GRIDJOBOPTS", OptionId::gridJobOpts, value),
    option(u"GRIDKILLJOB", OptionId::gridKillJob, value),
    option(u"GRIDLRESTARTOK", OptionId::gridLRestartOk, flag),
    option(u"GRIDPASSWORD", OptionId::gridPassword, value),
    option(u"GRIDPLUGINPATH", OptionId::gridPluginPath, value),
    option(u"GRIDRESTARTOK", OptionId::gridRestartOk, flag),
    option(u"GRIDRESULTSDIR", OptionId::gridResultsDir, value),
    option(u"GRIDRUNCMD", OptionId::gridRunCmd, value),
    option(u"GRIDZELOPTS", OptionId::gridZelOpts, value),
    option(u"GRIDSTAGECMD", OptionId::gridStageCmd, value),
    option(u"GRIDSTAGEHOST", OptionId::gridStageHost, value),
    option(u"GRIDSUBMITPGM", OptionId::gridSubmitPgm, value),
    option(u"GRIDUSER", OptionId::gridUser, value),
    option(u"GRIDWAIT", OptionId::gridWait, flag),
    option(u"GRIDWORKLOAD", OptionId::gridWorkload, value),
    option(u"GRIDWORKREM", OptionId::gridWorkRem, value),
    option(u"GRIDWORK", OptionId::gridWork, value),
    option(u"help", OptionId::help, flag),
    option(u"h", OptionId::help, flag),
    option(u"JREOPTIONS", OptionId::jreOptions, value),
    option(u"?", OptionId::help, flag),
    option(u"verbose", OptionId::verbose, flag),
};

}  // namespace zeljixo
