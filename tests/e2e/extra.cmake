# The version the build was given, for what --version must say.
target_compile_definitions(command_line_test PRIVATE ARCHOURS_PROJECT_VERSION="${PROJECT_VERSION}")
