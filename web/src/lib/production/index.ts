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
export * from './labourers';
export * from './farming';
