import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// A bound for waiting on what the page shows; generous, since a busy machine can be slow.
configure({ asyncUtilTimeout: 10_000 });

afterEach(cleanup);
