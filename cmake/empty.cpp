// Placeholder so that a library without sources yet still builds.
namespace quendra_empty_translation_unit {}
