/** The production economics core: pure functions every planner prices its work with. */
export * from './fees';
export * from './numbers';
export * from './return-rate';
export * from './quality';
export * from './resources';
export * from './crafts';
export * from './profit';
export type * from './types';
export * from './travel';
export * from './launches';
export * from './specializations';
export * from './specialization-items';
export * from './daily-bonus';
export * from './craft-listening';
export * from './study';
export * from './max-load';
export * from './load-profiles';
export * from './artifacts';
