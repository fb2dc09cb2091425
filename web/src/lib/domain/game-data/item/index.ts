export { tierLabel, copiedName, itemLabel } from './tier-label';
