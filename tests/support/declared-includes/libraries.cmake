# Three libraries in a row: top declares mid, mid declares low; top
# reaches low only through mid, which the check refuses.
set(MORVU_VIEW_LIBS low mid top)
set(MORVU_VIEW_DIRS_low low low/inc)
set(MORVU_VIEW_INCLUDES_low low/inc)
set(MORVU_VIEW_DEPS_low)
set(MORVU_VIEW_DIRS_mid mid)
set(MORVU_VIEW_INCLUDES_mid)
set(MORVU_VIEW_DEPS_mid low)
set(MORVU_VIEW_DIRS_top top)
set(MORVU_VIEW_INCLUDES_top)
set(MORVU_VIEW_DEPS_top mid)
