/** Set by the build: true only in test builds, where the test hooks are compiled in. */
declare const QUELDA_TEST_BUILD: boolean;
