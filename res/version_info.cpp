/*
 * Builds the name, version and rights notice on the first call and returns that one object
 * afterwards; the version text and the four numbers come from separate macros that must agree.
 */
#include "res/version_info.h"

#include "platform/cp932.h"
#include "res/version_config.h"

namespace quendal {

const ProgramVersion& OwnVersion() {
    static const ProgramVersion version{Cp932FromUtf8("Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ"),
                                        QUENDAL_VERSION_TEXT,
                                        Cp932FromUtf8("Copyright (C) 2026 quendal developers"),
                                        {QUENDAL_VERSION_MAJOR, QUENDAL_VERSION_MINOR,
                                         QUENDAL_VERSION_PATCH, QUENDAL_VERSION_TWEAK}};
    return version;
}

}  // namespace quendal
