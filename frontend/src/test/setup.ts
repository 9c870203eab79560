import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { WAIT_BOUND_MS } from "./waitBound";

configure({ asyncUtilTimeout: WAIT_BOUND_MS });

afterEach(cleanup);
