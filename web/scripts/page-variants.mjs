// Builds the page variants that browser test files serve beside web/build (the one with the outside services
// named, the one without market data), so that those files find them made. scripts/test runs it while the
// desktop tests leave a core idle; a test file still builds a variant that is missing or out of date itself.
import { buildWithoutMarketData, buildWithServices } from '../tests/browser.js';

await buildWithServices();
await buildWithoutMarketData();
